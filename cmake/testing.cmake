include(GoogleTest)

# The tests of the code that works on several threads: the update controller, the fetch
# service, the cookie store, the net runtime and the bridge's answers from any thread.
# `make tsan` builds them (target threaded_tests) and runs them (label "threads") under
# ThreadSanitizer.
set(CORVANE_THREADED_TESTS
  wex_update_component_test http_fetch_component_test http_fetch_test net_test bridge_dispatch_test)
add_custom_target(threaded_tests)

# corvane_unit_test(name SOURCES a.cpp ... LIBS lib ...): one GoogleTest binary, its
# cases registered with CTest one by one. Unit tests run in the sanitizer build too.
function(corvane_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set(labels unit)
  if(name IN_LIST CORVANE_THREADED_TESTS)
    list(APPEND labels threads)
    add_dependencies(threaded_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()
