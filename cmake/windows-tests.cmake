# The test programs of the Windows build, run under Wine (or on Windows).
# GoogleTest is built here from Debian's sources with the cross compiler.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Tests that reach for what only POSIX has (fork, pseudo-terminals, mounts,
# flock, ioctls, ncurses' key codes) stay with the Linux build: a test file
# that includes one of these headers is left out here.
set(QUILLO_POSIX_ONLY_HEADERS
  "linux/[a-z_]+\\.h" "sys/wait\\.h" "sys/mount\\.h" "sys/file\\.h" "sys/ioctl\\.h" "sys/socket\\.h"
  "sys/mman\\.h" "sys/xattr\\.h" "poll\\.h" "pty\\.h" "termios\\.h" "curses\\.h")
list(JOIN QUILLO_POSIX_ONLY_HEADERS "|" posix_header_pattern)
function(quillo_remove_posix_only_tests list_name)
  set(kept)
  foreach(source ${${list_name}})
    file(READ ${source} text)
    if(NOT text MATCHES "#include <(${posix_header_pattern})>")
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()

# The few POSIX calls the other tests make (setenv, file size limits) have
# stand-ins in tests/support/win; the cases that need them for real are
# filtered out in tools/build-windows.
foreach(subsystem ${QUILLO_TEST_FOLDERS})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${subsystem}/*.cpp)
  quillo_remove_posix_only_tests(test_sources)
  if(NOT test_sources)
    continue()
  endif()
  add_executable(test_${subsystem} ${test_sources} ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/run_program_win.cpp)
  target_include_directories(test_${subsystem} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/support/win)
  target_compile_options(test_${subsystem} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/win/posix_stand_ins.h)
  target_link_libraries(test_${subsystem} PRIVATE quillo_core gtest gtest_main)
  target_compile_definitions(test_${subsystem} PRIVATE
    QUILLO_BINARY_DIR="${CMAKE_BINARY_DIR}" QUILLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(subsystem IN_LIST QUILLO_PROGRAM_TEST_FOLDERS)
    add_dependencies(test_${subsystem} quillo ${QUILLO_TOOL_NAMES})
  endif()
  # One ctest test per program: every start of a program under Wine costs.
  add_test(NAME test_${subsystem} COMMAND test_${subsystem})
  set_tests_properties(test_${subsystem} PROPERTIES TIMEOUT 600)
endforeach()

# Scripts that drive the Windows programs from this machine (Wine in tmux).
file(GLOB script_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.sh)
foreach(script ${script_tests})
  get_filename_component(script_name ${script} NAME_WE)
  add_test(NAME ${script_name} COMMAND bash ${script} ${CMAKE_BINARY_DIR})
  set_tests_properties(${script_name} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endforeach()
