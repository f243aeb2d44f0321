# What `cmake --install` puts where, and the packages CPack makes from it:
# the Linux commands in bin/ (the script Slurm runs for the cluster poster's
# jobs in libexec/hollow/), their manual pages, the README, the licence, the
# changelog and the copyright, the Windows executable (and the web page) in
# share/hollow/; a Debian package of all of it and a zip of the Windows
# executable.
include(GNUInstallDirs)

# Before any file: a prefix that cannot be written fails here, with nothing
# installed yet.
install(CODE [[
  set(hollow_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${hollow_prefix}")
  file(TOUCH "${hollow_prefix}/.hollow-install-check")
  file(REMOVE "${hollow_prefix}/.hollow-install-check")
]])

install(TARGETS hollow hollow-still hollow-stitch hollow-cluster-poster RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The script Slurm is given for the poster's jobs, which hollow-cluster-poster
# finds at ../libexec/hollow/ from itself and hands to sbatch.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/poster/poster-job DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/hollow)

# The package's contact: a role address of the project, not a person's.
set(HOLLOW_CONTACT "The hollow developers <developers@hollow.invalid>")

# Manual pages and the changelog as Debian keeps them: gzip -9n, the best
# compression and no name or time in the header, so one text makes one file.
find_program(HOLLOW_GZIP gzip REQUIRED)
function(hollow_gzip source output)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${HOLLOW_GZIP} -9n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source} into ${output}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

foreach(page hollow hollow-still hollow-stitch hollow-cluster-poster)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  hollow_gzip(${CMAKE_BINARY_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# share/doc/hollow: the changelog (the Debian changelog of a native package)
# and the machine-readable copyright, its licence text taken from LICENSE.
hollow_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(HOLLOW_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_text "${licence}")
string(STRIP "${licence_text}" licence_text)
# Each line indented by one space, an empty one written as " .".
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
set(HOLLOW_LICENSE_TEXT " ${licence_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${HOLLOW_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/hollow)

if(HOLLOW_BUILD_WINDOWS)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/hollow.exe DESTINATION ${CMAKE_INSTALL_DATADIR}/hollow)
  # The zip's own files, at its top; not part of an ordinary installation.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt ${CMAKE_BINARY_DIR}/windows/README.txt @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/hollow.exe DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_BINARY_DIR}/windows/README.txt DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME hollow)
set(CPACK_PACKAGE_VENDOR "The hollow developers")
set(CPACK_PACKAGE_CONTACT ${HOLLOW_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one fixed picture, sphere-traced on the GPU, full-screen or as a still")
# Lines of at most 80 characters, as the package's description shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "hollow computes one fixed, procedurally modelled picture (a valley in a\n"
    "porous hollow with round keeps, a fortress, a village and a gold structure\n"
    "on a mesa) by sphere tracing a signed distance field, and shows it\n"
    "full-screen. hollow-still draws it headlessly into a PNG at any size,\n"
    "anti-aliased and in 16 bits; hollow-stitch and hollow-cluster-poster draw\n"
    "posters in parts, on a Slurm cluster too.")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
if(HOLLOW_BUILD_WINDOWS)
  list(APPEND CPACK_GENERATOR ZIP)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the commands link, found by dpkg-shlibdeps; the GL vendor
# libraries are loaded by libglvnd at run time, which shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libglx-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client")
include(CPack)
