# The fixture is made with libwebp's animation encoder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAPIC_BENCH_WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
target_link_libraries(webp_animation_bench PRIVATE PkgConfig::ZAPIC_BENCH_WEBPMUX)
