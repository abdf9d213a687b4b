# Run by `cmake --install` and cpack: writes the pkg-config files VARNEL_PC_FILES with the
# prefix this install goes to, normalised, and installs them into VARNEL_PC_DESTINATION
# below it. Each install stages its files in a folder of its own under VARNEL_PC_STAGE, so
# installs that run at once (to several prefixes) do not take each other's.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE VARNEL_PC_PREFIX)
cmake_path(GET VARNEL_PC_PREFIX ROOT_PATH varnel_pc_root)
if(NOT VARNEL_PC_PREFIX STREQUAL varnel_pc_root)
  string(REGEX REPLACE "/+$" "" VARNEL_PC_PREFIX "${VARNEL_PC_PREFIX}")
endif()
string(RANDOM LENGTH 16 varnel_pc_stage)
set(varnel_pc_stage "${VARNEL_PC_STAGE}/pkgconfig-install-${varnel_pc_stage}")
set(varnel_pc_written "")
foreach(varnel_pc_file IN LISTS VARNEL_PC_FILES)
  cmake_path(GET varnel_pc_file FILENAME varnel_pc_name)
  configure_file("${varnel_pc_file}" "${varnel_pc_stage}/${varnel_pc_name}" @ONLY)
  list(APPEND varnel_pc_written "${varnel_pc_stage}/${varnel_pc_name}")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${VARNEL_PC_DESTINATION}" TYPE FILE FILES ${varnel_pc_written})
file(REMOVE_RECURSE "${varnel_pc_stage}")
