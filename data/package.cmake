# The Debian package, built by "make deb" (cpack -G DEB in the build folder).
set(CPACK_PACKAGE_NAME zapic)
set(CPACK_PACKAGE_VENDOR Holmvarde)
set(CPACK_PACKAGE_CONTACT "Holmvarde <zapic@holmvarde.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image viewer with slide shows and animated GIFs")
# The extended description; CPack puts the summary before it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zapic is a fast image viewer. Pick a folder, click a picture and see it at
the zoom you like, or let a full-screen slide show run over a folder or a
playlist. It opens BMP, JPEG, GIF, PNG, WebP, TIFF, AVIF, HEIF, JPEG XL, SVG
and icons, plays animated GIF, WebP and PNG files with their own timing, saves
as BMP, JPEG, PNG, WebP or GIF, turns pictures, sets the desktop wallpaper and
acquires pictures from a scanner. Its texts are in English and German.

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
# The picture format libraries the program opens only when a picture needs them are in no
# NEEDED entry, so dpkg-shlibdeps cannot see them: their packages are named here, found by the
# files the program opens. CPack adds what dpkg-shlibdeps finds after them.
set(ZAPIC_LOADED_LIBRARY_PACKAGES "")
foreach(file ${ZAPIC_LOADED_LIBRARY_FILES})
  get_filename_component(real ${file} REALPATH)
  execute_process(COMMAND dpkg-query -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(failed OR NOT owner MATCHES "^([^:, ]+)")
    message(WARNING "No Debian package owns ${file}; the package will not depend on it")
    continue()
  endif()
  list(APPEND ZAPIC_LOADED_LIBRARY_PACKAGES ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES ZAPIC_LOADED_LIBRARY_PACKAGES)
# Qt's own texts (buttons, file and colour dialogs, key names) in the program's language.
list(APPEND ZAPIC_LOADED_LIBRARY_PACKAGES qt6-translations-l10n)
list(JOIN ZAPIC_LOADED_LIBRARY_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# liblangres.so is the package's own; dpkg-shlibdeps finds it in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
