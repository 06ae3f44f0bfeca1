# The Debian package, built by "make deb" (cpack -G DEB in the build folder).
set(CPACK_PACKAGE_NAME zapic)
set(CPACK_PACKAGE_VENDOR Holmvarde)
set(CPACK_PACKAGE_CONTACT "Holmvarde <zapic@holmvarde.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image viewer with slide shows and animated GIFs")
# The extended description; CPack puts the summary before it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zapic is a fast image viewer. Pick a folder, click a picture and see it at
the zoom you like, or let a full-screen slide show run over a folder or a
playlist. It plays animated GIFs with their own timing, saves as BMP or JPEG,
sets the desktop wallpaper and acquires pictures from a scanner.

The package also holds zapic-gif, a command-line tool to inspect, export,
convert and optimise GIF files with Zapic's own GIF codec.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_NAME zapic)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.holmvarde.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# liblangres.so is the package's own; dpkg-shlibdeps finds it in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
