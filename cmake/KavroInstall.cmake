# What `cmake --install` puts where, for C++ and Java users:
#   lib/libtarnwell.so.X.Y.Z (SONAME libtarnwell.so.X)   the JNI library
#   lib/libkavro.a                                        the whole C++ library
#   include/kavro/{cv,data,util,minimxml,msdata,summary,convert,binding}/ its public headers (CVID.hpp generated)
#   lib/cmake/kavro/                                      find_package(kavro): kavro::kavro
#   lib/pkgconfig/kavro.pc                                pkg-config --cflags --libs kavro
#   share/java/kavro-vask.jar                             the jar (library inside; module orvant.kavro)
#   share/java/kavro-vask-javadoc.jar, -sources.jar       its API docs and its Java sources
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# One archive of every component's objects: C++ users link one library.
add_library(kavro STATIC
  $<TARGET_OBJECTS:kavro_cv> $<TARGET_OBJECTS:kavro_data> $<TARGET_OBJECTS:kavro_util>
  $<TARGET_OBJECTS:kavro_minimxml> $<TARGET_OBJECTS:kavro_msdata_model>
  $<TARGET_OBJECTS:kavro_msdata_codec> $<TARGET_OBJECTS:kavro_msdata_reader>
  $<TARGET_OBJECTS:kavro_msdata_index> $<TARGET_OBJECTS:kavro_msdata_mzml_find>
  $<TARGET_OBJECTS:kavro_msdata_mzml>
  $<TARGET_OBJECTS:kavro_msdata_mzxml> $<TARGET_OBJECTS:kavro_msdata_mgf>
  $<TARGET_OBJECTS:kavro_msdata_btdx> $<TARGET_OBJECTS:kavro_msdata_imzml> $<TARGET_OBJECTS:kavro_msdata>
  $<TARGET_OBJECTS:kavro_summary_base> $<TARGET_OBJECTS:kavro_summary_values>
  $<TARGET_OBJECTS:kavro_summary_time> $<TARGET_OBJECTS:kavro_summary_adapter>
  $<TARGET_OBJECTS:kavro_summary_reader> $<TARGET_OBJECTS:kavro_summary_check>
  $<TARGET_OBJECTS:kavro_msdata_writer> $<TARGET_OBJECTS:kavro_convert>
  $<TARGET_OBJECTS:kavro_binding>
  $<TARGET_OBJECTS:kavro_version>)
target_include_directories(kavro INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<BUILD_INTERFACE:${KAVRO_GENERATED_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kavro>)
target_link_libraries(kavro INTERFACE Boost::boost Boost::regex Boost::iostreams ZLIB::ZLIB ISAL::ISAL ZSTD::ZSTD
  LIBDEFLATE::LIBDEFLATE)
target_compile_features(kavro INTERFACE cxx_std_17)

install(TARGETS kavro EXPORT kavroTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tarnwell LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Public headers only: the parsers' handlers, the file check's parsing stages, the
# list-index machinery, the mzML spectrum finder and the JNI helpers stay in the build
# tree (no installed header includes them).
foreach(_dir cv data util minimxml msdata summary convert binding)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavro/${_dir}
    FILES_MATCHING PATTERN "*.hpp" PATTERN "gen" EXCLUDE PATTERN "obo" EXCLUDE
    PATTERN "index" EXCLUDE PATTERN "find" EXCLUDE PATTERN "jni" EXCLUDE
    REGEX "/(mzml|mzxml|mgf)/(Attributes|Handlers|Parser_MGF)\\.hpp$" EXCLUDE
    REGEX "/summary/check/(HandlerRoute|MzmlCheck|MzxmlCheck|MemberTableCheck)\\.hpp$" EXCLUDE)
endforeach()
install(FILES ${KAVRO_GENERATED_DIR}/cv/CVID.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavro/cv)

set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kavro)
install(EXPORT kavroTargets NAMESPACE kavro:: DESTINATION ${_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kavroConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kavroConfig.cmake INSTALL_DESTINATION ${_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kavroConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kavroConfig.cmake ${CMAKE_BINARY_DIR}/kavroConfigVersion.cmake
  DESTINATION ${_cmake_dir})

configure_file(${CMAKE_SOURCE_DIR}/cmake/kavro.pc.in ${CMAKE_BINARY_DIR}/kavro.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kavro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(KAVRO_BUILD_JAVA)
  install(FILES ${KAVRO_JAR} ${KAVRO_JAVADOC_JAR} ${KAVRO_SOURCES_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
