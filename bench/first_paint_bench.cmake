# The first-paint benchmark drives the main window.
if(TARGET zapic_app)
  target_link_libraries(first_paint_bench PRIVATE zapic_app Qt6::Test)
  target_compile_definitions(first_paint_bench PRIVATE ZAPIC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
else()
  set_target_properties(first_paint_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
