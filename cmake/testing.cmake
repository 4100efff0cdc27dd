include(GoogleTest)

# The tests of the code that works on several threads: the update controller, the fetch
# service, the cookie store, the net runtime (also the updater's own HTTP client and
# system-proxy threads) and the bridge's answers from any thread (also the opener's, which
# answer from a thread of their own). `make tsan` builds them (target threaded_tests) and
# runs them (label "threads") under ThreadSanitizer.
set(CORVANE_THREADED_TESTS
  wex_update_component_test http_fetch_component_test http_fetch_test net_test bridge_dispatch_test
  updater_component_test opener_test)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  if(name IN_LIST CORVANE_THREADED_TESTS)
    add_dependencies(threaded_tests ${name})
    # gtest_discover_tests hands its properties on as one flat list, so a second label would
    # be read as a property name; the discovered cases get both labels from a file CTest
    # reads after the list of cases.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"unit;threads\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
