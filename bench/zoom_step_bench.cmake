# The zoom-step benchmark drives the main window.
if(TARGET zapic_app)
  target_link_libraries(zoom_step_bench PRIVATE zapic_app Qt6::Test)
  target_compile_definitions(zoom_step_bench PRIVATE ZAPIC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
else()
  set_target_properties(zoom_step_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
