# cmake -DE2E_DIR=... -DRESTARTING=a;b -DPENDING_RENAMES=c -P check_e2e_serial.cmake
# Every scenario that restarts the Wine prefix must be in RESTARTING, and every one that
# reads pending renames in RESTARTING or PENDING_RENAMES (tests/CMakeLists.txt): an
# unlisted one would run beside the others and end or disturb them.
cmake_minimum_required(VERSION 3.25)
file(GLOB scenarios ${E2E_DIR}/test_*.py)
set(missing)
foreach(src ${scenarios})
  get_filename_component(name ${src} NAME_WE)
  file(READ ${src} body)
  if(body MATCHES "wineboot" AND NOT name IN_LIST RESTARTING)
    list(APPEND missing "${name} runs wineboot but is not in VD_E2E_RESTARTING")
  elseif(body MATCHES "PendingFileRename" AND NOT name IN_LIST RESTARTING
         AND NOT name IN_LIST PENDING_RENAMES)
    list(APPEND missing "${name} reads pending renames but is not in VD_E2E_PENDING_RENAMES")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "scenarios missing from the serial lists in tests/CMakeLists.txt:\n  ${text}")
endif()
message(STATUS "every restarting or pending-rename scenario is listed")
