# Packages of what `cmake --install` installs (scripts/package.sh makes them):
#   Linux, cpack -G DEB: one Debian package per install component, for a build configured
#     with -DCMAKE_INSTALL_PREFIX=/usr (the multiarch library folder comes from that);
#   Windows, cpack -G ZIP: the whole install in one zip a host unpacks beside its program.
set(VARNEL_PACKAGE_MAINTAINER "varnel maintainers <maintainers@varnel.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description is its component's: first line the summary, then the text.
set(CPACK_PACKAGE_CONTACT "${VARNEL_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/varnel_cpack_options.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME varnel-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/strip_dlls.cmake.in ${PROJECT_BINARY_DIR}/varnel_strip_dlls.cmake @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/varnel_strip_dlls.cmake)
  if(NOT VARNEL_COMMON_ONLY)
    # What a host needs beside our DLLs: FFTW's, and the export list from which an MSVC host
    # makes its import library (lib /def:varnel.voxsift.native.def /machine:x86).
    install(FILES ${VARNEL_FFTW_DLL} ${VARNEL_SOUND_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries)
    install(DIRECTORY ${VARNEL_SOUND_LICENCES}/ DESTINATION licences COMPONENT libraries)
    install(FILES ${PROJECT_BINARY_DIR}/third_party_sound.txt DESTINATION licences COMPONENT libraries)
    install(FILES ${PROJECT_SOURCE_DIR}/analysis/voxsift_exports.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RENAME varnel.voxsift.native.def COMPONENT development)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL libraries development)
  if(TARGET voxsift)
    list(APPEND CPACK_COMPONENTS_ALL tool)
  endif()
  if(NOT VARNEL_COMMON_ONLY)
    list(APPEND CPACK_COMPONENTS_ALL python)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies on Debian's libraries from what the binaries link (dpkg-shlibdeps); on our
  # own library package from the component graph, at exactly this version.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # dpkg-shlibdeps runs in each package's staging folder; ours sit in the libraries' one.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../libraries/usr/${CMAKE_INSTALL_LIBDIR})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # A shlibs file, so that packages built against ours depend on this release or a later one.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  # The soname carries the release before 1.0, so the library package's name does too.
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libvarnel${VARNEL_SOVERSION})
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
  # dpkg runs ldconfig once for all packages through libc-bin's trigger.
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
  set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION "varnel shared libraries: common runtime and voxsift analysis
varnel.native.common, the telephony server's common runtime (logs, threads,
pools, timers, streams), and varnel.voxsift.native, log mel filter-bank
energies of 8 kHz telephone audio through FFTW, WAV file services and RTP
call recording as plain C functions; with the stand-ins for the server's
engine, network and WAV libraries.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvarnel-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "pkg-config, cmake")
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS libraries)
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "varnel libraries: headers, CMake package and pkg-config files
voxsift.h, the C interface of the analysis library, the C++17 headers of the
common runtime, the CMake package varnel (varnel::voxsift, varnel::common)
and the pkg-config files varnel-voxsift and varnel-common.")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME voxsift)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION sound)
  set(CPACK_COMPONENT_TOOL_DEPENDS libraries)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION "log mel features of telephone audio from the command line
voxsift analyses 8 kHz WAV files or raw PCM into log mel filter-bank
energies (CSV or NumPy .npy), checks WAV files, draws the features as PNG
heat maps, records the audio of an RTP call and sends RTP test packets. With
a manual page and bash completion.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-voxsift)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
  set(CPACK_COMPONENT_PYTHON_DEPENDS libraries)
  # Takes away the bytecode Python wrote beside the modules, so a purge leaves nothing.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/python/prerm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python interface to the voxsift analysis library
The voxsift module loads, checks and saves WAV files and analyses audio into
numpy arrays of log mel filter-bank energies, through ctypes over
varnel.voxsift.native; its values are those of the voxsift tool to the last
bit.")
endif()
include(CPack)
