# Installing the game (cmake --install build/ci --prefix DIR) and packaging it as a .deb
# (cpack --config build/ci/CPackConfig.cmake). The installed program finds its assets in
# <prefix>/share/vantage/assets, beside its bin folder.
include(GNUInstallDirs)

set(VANTAGE_APP_ID "io.github.vantagesniper.Vantage")
install(TARGETS vantage RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantage/assets)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VANTAGE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VANTAGE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VANTAGE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME "vantage")
set(CPACK_PACKAGE_VENDOR "The Vantage developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "First-person sniper game above a city street")
set(CPACK_PACKAGE_CONTACT "The Vantage developers <vantage@localhost>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "vantage")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
# The shared libraries come from dpkg-shlibdeps; the interface fonts and the OpenGL
# drivers are read at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1-mesa-dri")
include(CPack)
