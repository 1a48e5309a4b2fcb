# `make package`: a Debian package of the whole program (CPack DEB) from the
# normal build, and a zip of brolo.exe, its compiled help, brolo-cli.exe and
# a short README from the Windows build. The runtime dependencies of the binaries come from
# dpkg-shlibdeps (the Qt, ISA-L and C++ library packages); the translations
# and the font the window draws with are named here.
set(CPACK_PACKAGE_NAME brolo)
set(CPACK_PACKAGE_VENDOR "Brolo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file splitter and joiner with CRC checks and recovery data")
set(CPACK_PACKAGE_DESCRIPTION
    "Brolo cuts one file into a numbered part set (name.ext.0, .1, ...) and joins
such a set back, checking the parts' sizes and the CRC-32 of the whole file.
It has a desktop window and a terminal tool, brolo-cli, which also verifies a
set without writing, cuts standard input, writes recovery files from which
lost or damaged parts are rebuilt, and goes on with a join that stopped.")
set(CPACK_PACKAGE_CONTACT "Brolo maintainers <maintainers@brolo.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "brolo-${PROJECT_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
  # Programs are signed when SIGN_CERT and SIGN_KEY are set (packaging/windows/sign.sh).
  set(BROLO_SIGNER ${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh)
  set(CPACK_BROLO_SIGNER ${BROLO_SIGNER})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sign-zip.cmake)
  # The setup program (`make package`): the zip's files, stripped, made into
  # brolo-VERSION-setup.exe by NSIS's makensis from packaging/windows/brolo.nsi.
  if(BROLO_GUI)
    find_program(BROLO_MAKENSIS NAMES makensis REQUIRED)
    set(stage ${CMAKE_BINARY_DIR}/setup-files)
    set(setup ${CMAKE_BINARY_DIR}/brolo-${PROJECT_VERSION}-setup.exe)
    add_custom_command(
      OUTPUT ${setup}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brolo> $<TARGET_FILE:brolo-cli> ${BROLO_HELP_FILES} ${BROLO_ICON}
              ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${stage}/README.txt
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${BROLO_CLI_LOCALE} ${stage}/locale
      COMMAND ${CMAKE_STRIP} ${stage}/brolo.exe ${stage}/brolo-cli.exe
      COMMAND sh ${BROLO_SIGNER} ${stage}/brolo.exe ${stage}/brolo-cli.exe
      COMMAND ${BROLO_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION} -DSOURCE=${stage} -DOUTFILE=${setup}
              -DSIGNER=${BROLO_SIGNER} ${PROJECT_SOURCE_DIR}/packaging/windows/brolo.nsi
      DEPENDS brolo brolo-cli brolo_compiled_help brolo_cli_catalogues ${PROJECT_SOURCE_DIR}/packaging/windows/brolo.nsi
              ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${BROLO_SIGNER}
      COMMENT "Making the setup program"
      VERBATIM)
    add_custom_target(brolo_setup DEPENDS ${setup})
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
  # What Debian asks of every package: its copyright and its changelog.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brolo)
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(brolo_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brolo)
endif()
include(CPack)
