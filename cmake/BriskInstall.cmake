# Installing the toolbox: `cmake --install build --prefix P` puts brisk and the bare player in
# P/bin (brisk pack finds the player beside itself) and the documents in P/share/doc/brisk.
# `cpack -G DEB` in the build folder makes a Debian package of the same files.
include(GNUInstallDirs)

install(TARGETS brisk brisk-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md docs/data-folder.md docs/dzn-source.md docs/z3d-source.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME brisk)
set(CPACK_PACKAGE_VERSION 0.9)
set(CPACK_PACKAGE_CONTACT "Brisk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demo maker's toolbox and player of the Brisk demo system")
set(CPACK_PACKAGE_DESCRIPTION "brisk builds a presentation's data files (scenes, 3D scenes, clips, \
music), packs them behind the player brisk-player, and inspects, previews, renders and captures it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries come from the programs themselves; the crash dialog's text face and the GL drivers
# are opened at run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-liberation | fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
