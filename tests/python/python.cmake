# Included from tests/CMakeLists.txt: the Python module's tests, one CTest test per
# pytest file, importing kavro from the build tree (build/python).
# The sanitizer build leaves them out: python3 is not instrumented, and the module there
# needs the shared C++ and sanitizer runtimes.
if(NOT KAVRO_PYTHON_MODULE OR KAVRO_SANITIZE)
  return()
endif()

add_test(NAME python_module_symbols
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_module.sh $<TARGET_FILE:kavro_python>)

execute_process(COMMAND ${KAVRO_PYTHON_EXECUTABLE} -c "import pytest"
  RESULT_VARIABLE _no_pytest OUTPUT_QUIET ERROR_QUIET)
if(_no_pytest)
  message(STATUS "Python tests: skipped (needs python3-pytest)")
  return()
endif()

set(_python_env "PYTHONPATH=${CMAKE_BINARY_DIR}/python" "PYTHONDONTWRITEBYTECODE=1"
  "KAVRO_TESTDATA=${CMAKE_SOURCE_DIR}/testdata")
if(KAVRO_BUILD_JAVA AND KAVRO_JAR)
  # The values the Java API gives, for test_matches_java.py.
  list(APPEND _python_env "KAVRO_JAR=${KAVRO_JAR}" "KAVRO_JAVA=${Java_JAVA_EXECUTABLE}")
endif()
file(GLOB _python_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
foreach(_file IN LISTS _python_tests)
  get_filename_component(_name ${_file} NAME_WE)
  add_test(NAME python_${_name}
    COMMAND ${KAVRO_PYTHON_EXECUTABLE} -m pytest -q -p no:cacheprovider ${_file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(python_${_name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${_python_env}")
endforeach()
