# What `make run` builds, checked without building it: the commands ninja would run for the
# demo's target from nothing (ninja -t commands) must link the shell's test build and the
# demo server, copy the shell's pages, and compile nothing of the tests or benchmarks
# except the harness parts the demo server runs; no other program may be linked.
#
# cmake -DNINJA=<ninja> -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P demo_build_check.cmake
cmake_minimum_required(VERSION 3.25)

set(target corvane_demo_programs)
set(programs app/corvane-desktop-test demo/corvane-demo)
set(harness_sources
  certificates.cpp fixture_server.cpp forwarding_proxy.cpp launcher_recorder.cpp process.cpp shell.cpp temp_dir.cpp)

execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands ${target}
  OUTPUT_VARIABLE commands ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja cannot list the commands of ${target}: ${error}")
endif()

# One list item a line; a semicolon inside a command would split it.
string(REPLACE ";" "<semicolon>" commands "${commands}")
string(REPLACE "\n" ";" commands "${commands}")
set(faults "")
set(linked "")
set(copies_pages FALSE)
foreach(command IN LISTS commands)
  if(command MATCHES " -c ([^ ]+)")
    file(RELATIVE_PATH source ${SOURCE_DIR} ${CMAKE_MATCH_1})
    if(source MATCHES "^bench/")
      list(APPEND faults "compiles the benchmark source ${source}")
    elseif(source MATCHES "^tests/")
      get_filename_component(name ${source} NAME)
      if(NOT source MATCHES "^tests/support/e2e/" OR NOT name IN_LIST harness_sources)
        list(APPEND faults "compiles the test source ${source}")
      endif()
    endif()
  elseif(command MATCHES " -o ([^ ]+)")
    list(APPEND linked ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_1 IN_LIST programs)
      list(APPEND faults "links the program ${CMAKE_MATCH_1}")
    endif()
  elseif(command MATCHES "copy_directory [^ ]+/web-shell ")
    set(copies_pages TRUE)
  endif()
endforeach()

foreach(program IN LISTS programs)
  if(NOT program IN_LIST linked)
    list(APPEND faults "does not link ${program}")
  endif()
endforeach()
if(NOT copies_pages)
  list(APPEND faults "does not copy the shell's pages (web-shell)")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "building ${target}:\n  ${text}")
endif()
list(LENGTH commands count)
message(STATUS "${target}: ${count} commands, programs: ${linked}")
