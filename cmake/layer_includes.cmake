# Include rule of the layers, checked on the sources themselves (a template or
# constant taken from a layer above never shows at the link):
#   platform/  includes platform/ only
#   device/    no app/, tools/ or entry/
#   app/       no tools/ or entry/
#   tools/<t>/ no entry/, and no other tool's folder: what tools share sits in
#              a shared folder (tools/carrier/ of the carrier tools, tools/switch/
#              of the two mode switch tools), which includes no tool's folder
#              but may build on another shared one
# Run as: cmake -DROOT=<source tree> [-DSTAMP=<file>] -P layer_includes.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "layer_includes: ROOT not set")
endif()

set(shared carrier switch)
set(faults "")
file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/device/*.h ${ROOT}/device/*.cpp
     ${ROOT}/app/*.h ${ROOT}/app/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
     ${ROOT}/entry/*.h ${ROOT}/entry/*.cpp)
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" layer ${file})
  set(forbidden "")
  if(layer STREQUAL "platform")
    set(forbidden "device|app|tools|entry")
  elseif(layer STREQUAL "device")
    set(forbidden "app|tools|entry")
  elseif(layer STREQUAL "app")
    set(forbidden "tools|entry")
  elseif(layer STREQUAL "tools")
    set(forbidden "entry")
  endif()
  # the tool folder of a file under tools/<t>/, empty for tools/ itself
  set(tool "")
  if(file MATCHES "^tools/([^/]+)/")
    set(tool ${CMAKE_MATCH_1})
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    if(forbidden AND target MATCHES "^(${forbidden})/")
      list(APPEND faults "${file}: ${layer}/ includes ${target}")
    elseif(tool AND target MATCHES "^tools/([^/]+)/")
      set(other ${CMAKE_MATCH_1})
      if(NOT other STREQUAL tool AND NOT other IN_LIST shared)
        list(APPEND faults "${file}: tools/${tool}/ includes ${target}")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "include against the layers:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
