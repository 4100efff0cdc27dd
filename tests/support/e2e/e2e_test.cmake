# corvane_e2e_test(name SOURCES a.cpp ... [LIBS lib ...]): one e2e GoogleTest binary driving
# the shell's test binary under the shared e2e environment. Cases are registered with CTest
# one by one, labelled `e2e`, run one at a time (RUN_SERIAL: they start a web engine each)
# with a bounded time each.
include(GoogleTest)

function(corvane_e2e_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/e2e/e2e_main.cpp)
  target_link_libraries(${name} PRIVATE corvane_e2e_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    CORVANE_E2E_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/web"
    CORVANE_E2E_OUTPUT_DIR="${CMAKE_BINARY_DIR}/e2e-output/${name}")
  if(TARGET corvane-desktop-test)
    target_compile_definitions(${name} PRIVATE CORVANE_DESKTOP_TEST_BINARY="$<TARGET_FILE:corvane-desktop-test>")
    add_dependencies(${name} corvane-desktop-test)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 240)
endfunction()
