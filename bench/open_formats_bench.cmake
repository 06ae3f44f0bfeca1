# The open-to-paint benchmark drives the main window.
if(TARGET zapic_app)
  target_link_libraries(open_formats_bench PRIVATE zapic_app)
  target_compile_definitions(open_formats_bench PRIVATE ZAPIC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
else()
  set_target_properties(open_formats_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
