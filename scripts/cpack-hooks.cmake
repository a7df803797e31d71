# Run by CPack twice: after it has installed the package's files into its
# staging folder (CPACK_PRE_BUILD_SCRIPTS) and after it has packed them
# (CPACK_POST_BUILD_SCRIPTS). Where CPack takes a mode from the umask or a
# date from the clock, these give the package fixed ones.

# After packing: the members of the package's ar archive have the modes of
# the files CPack wrote them from.
if(DEFINED CPACK_PACKAGE_FILES)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/deb-member-modes" "${package}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()

# Before packing: the install made folders with the umask's mode; each gets
# 755, as a package's folders have. The files are dated with the source's date
# that the build recorded in the buildinfo, through SOURCE_DATE_EPOCH, which
# CPack's DEB generator reads while it packs.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

set(buildinfo "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/daxl/buildinfo")
file(STRINGS "${buildinfo}" epoch REGEX "^Source-Date-Epoch: [0-9]+$")
if(NOT epoch)
  message(FATAL_ERROR "cpack-hooks: no Source-Date-Epoch in ${buildinfo}")
endif()
string(REPLACE "Source-Date-Epoch: " "" epoch "${epoch}")
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
