# Installing and consuming the libraries: namespaced targets, the public headers, the
# CMake package, pkg-config files and the Python package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Install components, one Debian package each (cmake/packaging): libraries, tool, python,
# and development for everything not named otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME development)

set(varnel_libraries varnel.native.common)
add_library(varnel::common ALIAS varnel.native.common)
set_target_properties(varnel.native.common PROPERTIES EXPORT_NAME common)
if(NOT VARNEL_COMMON_ONLY)
  list(APPEND varnel_libraries varnel.native.net varnel.native.engine varnel.native.multimedia
       varnel.voxsift.native)
  foreach(pair net:varnel.native.net engine:varnel.native.engine multimedia:varnel.native.multimedia
               voxsift:varnel.voxsift.native)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 short)
    list(GET pair 1 target)
    add_library(varnel::${short} ALIAS ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${short})
  endforeach()
endif()

# Before 1.0 a minor release may change the interface, so it is part of the soname.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VARNEL_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(VARNEL_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
if(NOT WIN32)
  # Windows keeps the DLL names a host loads.
  set_target_properties(${varnel_libraries} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${VARNEL_SOVERSION})
endif()

# The kit's shared library, which the Python package loads: installed beside the others,
# but no library for other projects to link (no link name, not in the CMake package).
set(varnel_internal_libraries "")
if(NOT VARNEL_COMMON_ONLY)
  set(varnel_internal_libraries varnel.voxsift.kit)
  if(NOT WIN32)
    set_target_properties(varnel.voxsift.kit PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${VARNEL_SOVERSION})
  endif()
endif()

# An installed library finds its siblings beside it, the tool finds them from bin.
set_target_properties(${varnel_libraries} ${varnel_internal_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
if(TARGET voxsift)
  file(RELATIVE_PATH bin_to_lib /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(voxsift PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# The public headers, as installed: each include of ours gains the varnel/ folder, the C
# header stands at the top. The same tree serves projects that add us as a subdirectory.
set(varnel_public_headers
  common/common_api.h
  common/io/stream_base.h common/io/file_stream.h common/io/memory_stream.h
  common/log/i_log.h common/log/global_log.h common/log/base_log.h common/log/file_log.h
  common/log/debug_log.h common/log/dummy_log.h common/log/console_output.h
  common/system/date_time.h common/system/date_time_provider.h common/system/environment.h
  common/system/filesystem.h common/system/path.h
  common/threading/mutex.h common/threading/scoped_lock.h common/threading/event.h
  common/threading/event_pool.h common/threading/i_runnable.h common/threading/thread.h
  common/threading/thread_pool.h
  common/timers/common_timer_service.h common/timers/multimedia_timer_service.h
  common/timers/multimedia_timer_user.h common/timers/threaded_timer.h
  common/timers/i_threaded_timer_user.h common/timers/performance_counter.h common/timers/tick_counter.h)
if(NOT VARNEL_COMMON_ONLY)
  list(APPEND varnel_public_headers analysis/voxsift_api.h)
endif()
set(varnel_include_dir ${PROJECT_BINARY_DIR}/include)
function(varnel_stage_header source destination)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  string(REGEX REPLACE "#include \"(common|analysis)/" "#include \"varnel/\\1/" text "${text}")
  set(old "")
  if(EXISTS ${destination})
    file(READ ${destination} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${destination} "${text}")
  endif()
endfunction()
foreach(header IN LISTS varnel_public_headers)
  varnel_stage_header(${header} ${varnel_include_dir}/varnel/${header})
endforeach()
if(NOT VARNEL_COMMON_ONLY)
  varnel_stage_header(analysis/exports/voxsift.h ${varnel_include_dir}/voxsift.h)
endif()
target_include_directories(varnel.native.common PUBLIC $<BUILD_INTERFACE:${varnel_include_dir}>)

install(TARGETS ${varnel_libraries} EXPORT varnelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(varnel_internal_libraries)
  install(TARGETS ${varnel_internal_libraries}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_SKIP)
endif()
if(TARGET voxsift)
  install(TARGETS voxsift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()
install(DIRECTORY ${varnel_include_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # What the DLLs need beside them: GCC's runtime, and FFTW's DLL for the analysis library.
  install(FILES ${VARNEL_GCC_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT VARNEL_COMMON_ONLY)
    install(FILES ${VARNEL_FFTW_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
    # libsndfile's and libsoxr's, with their licences and where their sources are.
    install(FILES ${VARNEL_SOUND_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(DIRECTORY ${VARNEL_SOUND_LICENCES}/ DESTINATION licences)
    install(FILES ${PROJECT_BINARY_DIR}/third_party_sound.txt DESTINATION licences)
  endif()
endif()

set(varnel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/varnel)
install(EXPORT varnelTargets NAMESPACE varnel:: DESTINATION ${varnel_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/varnelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/varnelConfig.cmake INSTALL_DESTINATION ${varnel_cmake_dir})
# Before 1.0 only the same minor release is taken as compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/varnelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/varnelConfig.cmake ${PROJECT_BINARY_DIR}/varnelConfigVersion.cmake
  DESTINATION ${varnel_cmake_dir})

# pkg-config files. pkg-config prints their paths as they are written, so they name the
# prefix the install goes to, settled when it runs (any --prefix, /usr in the Debian
# packages). The Windows zip is unpacked anywhere: its files find the prefix from their
# own place.
set(pc_names varnel-common)
if(NOT VARNEL_COMMON_ONLY)
  list(APPEND pc_names varnel-voxsift)
endif()
if(WIN32)
  file(RELATIVE_PATH pc_to_prefix /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
  set(VARNEL_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
else()
  set(VARNEL_PC_PREFIX "@VARNEL_PC_PREFIX@")  # for the pass at install time
endif()
set(pc_files "")
foreach(name IN LISTS pc_names)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  list(APPEND pc_files ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc)
endforeach()
if(WIN32)
  install(FILES ${pc_files} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
else()
  install(CODE "set(VARNEL_PC_FILES \"${pc_files}\")
set(VARNEL_PC_DESTINATION \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
set(VARNEL_PC_STAGE \"${PROJECT_BINARY_DIR}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_pkgconfig.cmake)
endif()

if(NOT VARNEL_COMMON_ONLY AND NOT WIN32)
  set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME python)
  include(${PROJECT_SOURCE_DIR}/python/python_package.cmake)
  set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME development)
endif()

# The manual page and bash completion of the tool, and the Debian packages or Windows zip.
if(TARGET voxsift AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/packaging/manual.cmake)
endif()
if(PROJECT_IS_TOP_LEVEL)
  include(${PROJECT_SOURCE_DIR}/cmake/packaging/packaging.cmake)
endif()
