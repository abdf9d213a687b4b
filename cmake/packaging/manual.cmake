# voxsift(1) and the bash completion, written from the built tool's help texts whenever the
# tool changes, and installed with it. Not for a cross build, whose tool cannot run here.
set(varnel_manual_dir ${PROJECT_BINARY_DIR}/manual)
set(varnel_manual_files ${varnel_manual_dir}/voxsift.1 ${varnel_manual_dir}/voxsift.1.gz
    ${varnel_manual_dir}/voxsift.bash)
add_custom_command(OUTPUT ${varnel_manual_files}
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:voxsift> -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/voxsift.1.in
          -DOUTPUT_DIR=${varnel_manual_dir} -P ${CMAKE_CURRENT_LIST_DIR}/make_manual.cmake
  DEPENDS voxsift ${CMAKE_CURRENT_LIST_DIR}/voxsift.1.in ${CMAKE_CURRENT_LIST_DIR}/make_manual.cmake
  COMMENT "Writing voxsift(1) and its bash completion from the help texts"
  VERBATIM)
add_custom_target(voxsift_manual ALL DEPENDS ${varnel_manual_files})
install(FILES ${varnel_manual_dir}/voxsift.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${varnel_manual_dir}/voxsift.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME voxsift COMPONENT tool)
