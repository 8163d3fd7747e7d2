# Included from tests/CMakeLists.txt: checks of the built libtarnwell.

# The library exports exactly the listed JNI functions.
add_test(NAME tarnwell_exports
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:tarnwell>
          ${CMAKE_CURRENT_LIST_DIR}/tarnwell_exports.txt)

# Its run-time needs and SONAME (the sanitizer build needs the sanitizer runtimes).
if(NOT KAVRO_SANITIZE)
  add_test(NAME tarnwell_needed
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_needed.sh $<TARGET_FILE:tarnwell> ${PROJECT_VERSION_MAJOR})
endif()

# The Java tests, one CTest test per test class, in a JVM that loads the library the
# way users get it: the copy packed in kavro-vask.jar, found without property or path.
if(KAVRO_BUILD_JAVA AND TARGET kavro_vask_tests)
  get_target_property(_vask_tests_jar kavro_vask_tests JAR_FILE)
  # File names in the tests go beyond ASCII: the JVM must map them to UTF-8 bytes.
  set(_jvm_env "LC_ALL=C.UTF-8")
  if(KAVRO_SANITIZE)
    # The JVM itself is not instrumented: the sanitizer runtime has to be loaded first,
    # and must leave the signals the JVM uses for itself alone.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
      OUTPUT_VARIABLE _ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _jvm_env "LD_PRELOAD=${_asan}:${_ubsan}"
      "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1:use_sigaltstack=0")
  endif()
  file(GLOB_RECURSE _java_test_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/java/test
    ${CMAKE_SOURCE_DIR}/java/test/*Test.java)
  foreach(_file IN LISTS _java_test_files)
    string(REGEX REPLACE "\\.java$" "" _class "${_file}")
    string(REPLACE "/" "." _class "${_class}")
    get_filename_component(_simple "${_file}" NAME_WE)
    add_test(NAME java_${_simple}
      COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
        ${Java_JAVA_EXECUTABLE} -Xcheck:jni
        -Dkavro.testdata=${CMAKE_SOURCE_DIR}/testdata
        -Dkavro.jar=${KAVRO_JAR}
        -jar ${KAVRO_JUNIT_CONSOLE} --disable-banner --details=tree --fail-if-no-tests
        --class-path ${_vask_tests_jar}:${KAVRO_JAR}
        --select-class ${_class})
    # -Xcheck:jni only prints what it finds; any such report fails the test.
    set_tests_properties(java_${_simple} PROPERTIES TIMEOUT 600 ENVIRONMENT "${_jvm_env}"
      FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method")
  endforeach()

  # The jar alone on the class path (no property, no library path) loads the copy of
  # the library packed inside it, and carries its version in the manifest.
  add_test(NAME java_jar_alone
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
      ${Java_JAVA_EXECUTABLE} -Xcheck:jni -cp ${KAVRO_JAR}
      ${CMAKE_CURRENT_LIST_DIR}/JarAlone.java ${CMAKE_SOURCE_DIR}/testdata/MzXMLFile_1_compressed.mzXML 4)
  set_tests_properties(java_jar_alone PROPERTIES TIMEOUT 120 ENVIRONMENT "${_jvm_env}"
    PASS_REGULAR_EXPRESSION "read 4 spectra, TIC sum [0-9.E]+, library ${PROJECT_VERSION} \\(.*, jar ${PROJECT_VERSION}"
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method|Exception")

  # MsFile.open of a gzip mzML (through the jar's program) opens the data file once.
  add_test(NAME java_opens_a_file_once
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/opened_once.sh ${CMAKE_SOURCE_DIR}/testdata/MzMLFile_6_uncompressed.mzML.gz
      ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${Java_JAVA_EXECUTABLE} -jar ${KAVRO_JAR})
  set_tests_properties(java_opens_a_file_once PROPERTIES TIMEOUT 120 ENVIRONMENT "${_jvm_env}" SKIP_RETURN_CODE 77)

  # On the module path the jar is the automatic module orvant.kavro: it loads its packed
  # library there too, and still knows its version from its manifest.
  set(_module_run ${Java_JAVA_EXECUTABLE} -Xcheck:jni --module-path ${KAVRO_JAR} --add-modules orvant.kavro)
  add_test(NAME java_jar_module
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${_module_run}
      ${CMAKE_CURRENT_LIST_DIR}/JarAlone.java ${CMAKE_SOURCE_DIR}/testdata/MzXMLFile_1_compressed.mzXML 4)
  set_tests_properties(java_jar_module PROPERTIES TIMEOUT 120 ENVIRONMENT "${_jvm_env}"
    PASS_REGULAR_EXPRESSION "read 4 spectra, TIC sum [0-9.E]+, library ${PROJECT_VERSION} \\(.*, jar ${PROJECT_VERSION}, module orvant[.]kavro"
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method|Exception")

  # So a library of another version found on java.library.path is refused on the module
  # path as on the class path: here one without the version call (ISA-L under the name
  # libtarnwell.so).
  list(GET ISAL_LIBRARY 0 _impostor)
  get_filename_component(_impostor "${_impostor}" REALPATH)
  configure_file(${_impostor} ${CMAKE_CURRENT_BINARY_DIR}/impostor/libtarnwell${CMAKE_SHARED_LIBRARY_SUFFIX} COPYONLY)
  add_test(NAME java_jar_module_refuses_other_library
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${_module_run}
      -Djava.library.path=${CMAKE_CURRENT_BINARY_DIR}/impostor
      ${CMAKE_CURRENT_LIST_DIR}/JarAlone.java ${CMAKE_SOURCE_DIR}/testdata/MzXMLFile_1_compressed.mzXML 4)
  set_tests_properties(java_jar_module_refuses_other_library PROPERTIES TIMEOUT 120 ENVIRONMENT "${_jvm_env}"
    PASS_REGULAR_EXPRESSION "on java[.]library[.]path is older than version ${PROJECT_VERSION} of this jar")
endif()
