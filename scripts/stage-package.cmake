# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) after it has installed the package's
# files into its staging folder and before it packs them. The install makes
# folders with the umask's mode: each gets 755, as a package's folders have.
# The package's files are dated with the source's date that the build
# recorded in the buildinfo, through SOURCE_DATE_EPOCH, which CPack's DEB
# generator reads while it packs.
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
  message(FATAL_ERROR "stage-package: no Source-Date-Epoch in ${buildinfo}")
endif()
string(REPLACE "Source-Date-Epoch: " "" epoch "${epoch}")
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
