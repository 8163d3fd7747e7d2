# kavro_component(NAME DIR [DEPS ...])
# One static library per source folder: every .cpp directly in DIR (globbed, so new
# files need no CMake edit). A folder without sources yet becomes an interface
# library so that dependants still link.
function(kavro_component name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${KAVRO_GENERATED_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${KAVRO_GENERATED_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# kavro_test_suite(NAME DIR DEPS ...): one GoogleTest executable for every .cpp under
# tests/DIR, each test case registered with CTest.
function(kavro_test_suite name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KAVRO_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata"
    KAVRO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()

# kavro_benchmark(NAME SOURCE DEPS ...): a Google Benchmark program in bench/.
function(kavro_benchmark name src)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/bench/${src})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark Threads::Threads)
endfunction()
