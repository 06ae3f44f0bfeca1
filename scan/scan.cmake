# The scanner kit reaches devices through the system's SANE library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
target_link_libraries(zapic_ui PUBLIC PkgConfig::SANE)
