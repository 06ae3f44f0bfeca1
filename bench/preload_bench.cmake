# The preload benchmark drives the main window.
if(TARGET zapic_app)
  target_link_libraries(preload_bench PRIVATE zapic_app Qt6::Test)
  target_compile_definitions(preload_bench PRIVATE ZAPIC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
else()
  set_target_properties(preload_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
