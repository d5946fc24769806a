# The include rule of the layers against one planted file per case: each case
# is a tree of a single file with a single include, checked on its own.
# Run as: cmake -DCHECK=<layer_includes.cmake> -DWORK=<scratch folder> -P this
cmake_minimum_required(VERSION 3.20)
set(cases
  # file                                  included                                  verdict
  "app/a.cpp|tools/vx520/vx520_dialog.h|fail"
  "app/a.h|entry/main.h|fail"
  "device/d.cpp|app/language.h|fail"
  "device/d.h|tools/carrier/carrier_request.h|fail"
  "device/d.cpp|entry/main.h|fail"
  "platform/ui/u.cpp|device/port_manager.h|fail"
  "platform/win/w.h|app/app_paths.h|fail"
  "platform/portlib/p.cpp|tools/tool_registry.h|fail"
  "platform/ui/u.h|entry/main.h|fail"
  "tools/diag/t.cpp|tools/restore/restore_factory_setting_dlg.h|fail"
  "tools/wimax/t.cpp|tools/carriersetting/commode_page.h|fail"
  "tools/carrier/c.h|tools/restore/restore_factory_setting_dlg.h|fail"
  "tools/switch/s.cpp|tools/genswitch/switch_mode_tool_dlg.h|fail"
  "tools/carrier/c.cpp|tools/vx520/pin_pages.h|fail"
  "tools/switch/s.cpp|tools/carrier/carrier_request.h|pass"
  "tools/diag/t.cpp|entry/main.h|fail"
  "tools/restore/t.cpp|tools/carrier/carrier_request.h|pass"
  "tools/genswitch/t.cpp|tools/switch/switch_port_watch.h|pass"
  "tools/carrier/c.cpp|tools/carrier/carrier_request.h|pass"
  "tools/vx520/t.cpp|tools/vx520/pin_pages.h|pass"
  "tools/tool_registry.cpp|tools/vx520/vx520_dialog.h|pass"
  "entry/main.cpp|tools/tool_registry.h|pass"
  "app/a.cpp|device/port_manager.h|pass"
  "device/d.cpp|platform/win/clock.h|pass"
  "platform/ui/u.cpp|platform/win/win_types.h|pass")
set(forms "#include \"%\"" "  #  include <%>")

set(wrong "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts ${case})
  list(GET parts 0 file)
  list(GET parts 1 included)
  list(GET parts 2 verdict)
  foreach(form ${forms})
    math(EXPR n "${n} + 1")
    set(root ${WORK}/case${n})
    file(REMOVE_RECURSE ${root})
    string(REPLACE "%" ${included} line "${form}")
    file(WRITE ${root}/${file} "${line}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(got pass)
    else()
      set(got fail)
    endif()
    if(NOT got STREQUAL verdict)
      list(APPEND wrong "${file} with '${line}': ${got}, expected ${verdict}")
    endif()
    file(REMOVE_RECURSE ${root})
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "layer include check misjudged:\n  ${text}")
endif()
