# GoogleTest: Debian's build for the native tests; for the mingw builds the
# same version compiled from Debian's googletest source package, once, in
# the build that runs the Windows tests.
if(WIN32 AND TABRINO_BUILD_TESTS)
  set(TABRINO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TABRINO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Only the x86_64 Windows build can execute here (64-bit Wine); the i686
# build is compiled with the same flags and checked statically.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TABRINO_WINE ON)
else()
  set(TABRINO_WINE OFF)
endif()

if(TABRINO_WINE)

  # Windows test programs run under 64-bit Wine, inside one shared test
  # environment (private prefix and display) that the wine.start fixture
  # brings up and wine.stop takes down.
  set(TABRINO_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  set(TABRINO_WINE_RUN bash ${CMAKE_SOURCE_DIR}/tools/wine-run.sh ${TABRINO_WINE_DIR})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABRINO_WINE_RUN})
  add_test(NAME wine.start COMMAND bash ${CMAKE_SOURCE_DIR}/tools/wine-env.sh start ${TABRINO_WINE_DIR})
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine.stop COMMAND bash ${CMAKE_SOURCE_DIR}/tools/wine-env.sh stop ${TABRINO_WINE_DIR})
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

  # An environment of its own (prefix, display, wineserver) in
  # build/wine-NAME for a suite that would otherwise wait for the shared one:
  # the GUI tests spend nearly all their time waiting for the window, so
  # suites in different environments run side by side. Its fixture is
  # wine_NAME; entries "VAR=value" after the name go to its start.
  function(tabrino_wine_env name)
    set(dir ${CMAKE_BINARY_DIR}/wine-${name})
    add_test(NAME wine.start_${name}
             COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
                     bash ${CMAKE_SOURCE_DIR}/tools/wine-env.sh start ${dir})
    set_tests_properties(wine.start_${name} PROPERTIES FIXTURES_SETUP wine_${name} TIMEOUT 300)
    add_test(NAME wine.stop_${name}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/wine-env.sh stop ${dir})
    set_tests_properties(wine.stop_${name} PROPERTIES FIXTURES_CLEANUP wine_${name} TIMEOUT 60)
  endfunction()
elseif(NOT WIN32)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# A GoogleTest program of ours. Natively each test case is its own ctest test;
# under Wine the whole program is one ctest test, so Wine starts once for it.
function(tabrino_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tabrino_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(TABRINO_WINE)
    add_test(NAME win.${name} COMMAND ${name})
    # The wrapper's own limit comes a little before ctest's, so a program
    # that hangs is reported by name rather than cut off by ctest.
    math(EXPR run_limit "${T_TIMEOUT} - 20")
    set_tests_properties(win.${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT}
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         ENVIRONMENT "TABRINO_RUN_TIMEOUT=${run_limit}")
  elseif(NOT WIN32)
    gtest_discover_tests(${name} TEST_PREFIX "linux." DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()
