# device/, app/, tools/ and the dialog tables of resources/ are built twice:
# Setwell has the user authentication parts, Swapwell does not. One library per
# layer, each linking only the layers below it: app/ never needs tools/.
# linked in whole: the shared library would load ICU at every start for nothing
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost REQUIRED COMPONENTS regex)
foreach(layer device app tools)
  file(GLOB_RECURSE ${layer}_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
endforeach()
file(GLOB template_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/templates/*.cpp)
# the network page's user authentication is built for Setwell only; Swapwell
# links the stand-ins that leave the page without it
set(tools_setwell_sources ${tools_sources})
list(REMOVE_ITEM tools_setwell_sources ${CMAKE_SOURCE_DIR}/tools/vx520/network_page_swapwell.cpp)
set(tools_swapwell_sources ${tools_sources})
list(REMOVE_ITEM tools_swapwell_sources ${CMAKE_SOURCE_DIR}/tools/vx520/network_user_auth.cpp)

foreach(flavor setwell swapwell)
  add_library(device_${flavor} STATIC ${device_sources})
  target_link_libraries(device_${flavor} PUBLIC platform_ui platform_win KestlePortServer
                        Boost::regex Threads::Threads)
  add_library(templates_${flavor} STATIC ${template_sources})
  target_link_libraries(templates_${flavor} PUBLIC platform_ui)
  add_library(app_${flavor} STATIC ${app_sources})
  target_link_libraries(app_${flavor} PUBLIC device_${flavor} templates_${flavor})
  add_library(tools_${flavor} STATIC ${tools_${flavor}_sources})
  target_link_libraries(tools_${flavor} PUBLIC app_${flavor})
  add_library(stack_${flavor} INTERFACE)
  target_link_libraries(stack_${flavor} INTERFACE tools_${flavor})

  # every object of app/ linked with the layers below and no tools: a name
  # app/ takes from tools/ fails this link
  add_executable(app_link_check_${flavor} ${CMAKE_SOURCE_DIR}/cmake/app_link_check.cpp)
  target_link_libraries(app_link_check_${flavor} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,app_${flavor}>"
                        resources_${flavor})
  # every object of device/ with platform/ alone: a name device/ takes from
  # app/ or above fails this link
  add_executable(device_link_check_${flavor} ${CMAKE_SOURCE_DIR}/cmake/app_link_check.cpp)
  target_link_libraries(device_link_check_${flavor} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,device_${flavor}>")
endforeach()

# the include rule of the layers, checked at every build that changed a source
file(GLOB_RECURSE layered_files CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*.cpp
     ${CMAKE_SOURCE_DIR}/device/*.h ${CMAKE_SOURCE_DIR}/device/*.cpp
     ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*.cpp
     ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/tools/*.cpp
     ${CMAKE_SOURCE_DIR}/entry/*.h ${CMAKE_SOURCE_DIR}/entry/*.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layer_includes.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DSTAMP=${CMAKE_BINARY_DIR}/layer_includes.stamp
          -P ${CMAKE_SOURCE_DIR}/cmake/layer_includes.cmake
  DEPENDS ${layered_files} ${CMAKE_SOURCE_DIR}/cmake/layer_includes.cmake
  COMMENT "Checking the includes of the layers")
add_custom_target(layer_include_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layer_includes.stamp)
foreach(layer device templates)
  target_compile_definitions(${layer}_setwell PUBLIC SETWELL_USER_AUTH=1)
endforeach()

add_executable(Setwell ${CMAKE_SOURCE_DIR}/entry/main.cpp)
target_link_libraries(Setwell PRIVATE stack_setwell resources_setwell)
add_executable(Swapwell ${CMAKE_SOURCE_DIR}/entry/main.cpp)
target_link_libraries(Swapwell PRIVATE stack_swapwell resources_swapwell)
