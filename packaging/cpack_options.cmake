# Read by CPack for each generator: the Debian package holds the whole
# installation; the Windows zip only hollow.exe, its read-me and the licence.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_ARCHIVE_WINDOWS_FILE_NAME "hollow-${CPACK_PACKAGE_VERSION}-windows")
  # The files at the top of the zip, not in a folder of the package's name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
