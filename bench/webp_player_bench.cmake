# The WebP player benchmark plays through the Qt layer's player into a picture control, and makes
# its fixture with libwebp's animation encoder.
if(TARGET zapic_ui)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZAPIC_BENCH_PLAYER_WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
  target_link_libraries(webp_player_bench PRIVATE zapic_ui PkgConfig::ZAPIC_BENCH_PLAYER_WEBPMUX)
else()
  set_target_properties(webp_player_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
