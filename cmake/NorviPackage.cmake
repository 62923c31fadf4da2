# The Debian package of the desktop program, made by CPack from the install rules of the build that
# is already there (scripts/package). Library dependencies are computed by dpkg-shlibdeps; what the
# program loads at run time by name (QML modules, the platform plugins, polkit) is listed here,
# because no tool can see it in the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvi-id)
set(CPACK_PACKAGE_VENDOR Norvi)
set(CPACK_PACKAGE_CONTACT "Norvi <desktop@norvi.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "passwordless sign-in confirmation for Norvi accounts")
set(CPACK_PACKAGE_DESCRIPTION "Norvi ID keeps this computer's own key to a Norvi account and confirms
the account's sign-ins without a password: a website asks, the program shows
the request, and the user taps the number the website shows.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the desktop program: the reference service and the tests install nothing of their own.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://id.norvi.com)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qt5compat-graphicaleffects")
# User verification needs polkit's authority; the master key wants a Secret Service; Wayland
# sessions need Qt's Wayland platform plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, gnome-keyring | org.freedesktop.secrets, qt6-wayland")

include(CPack)
