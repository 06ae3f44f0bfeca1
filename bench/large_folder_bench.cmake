# The large-folder benchmark starts the program's windows.
if(TARGET zapic_app)
  target_link_libraries(large_folder_bench PRIVATE zapic_app Qt6::Test)
  target_compile_definitions(large_folder_bench PRIVATE ZAPIC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
else()
  set_target_properties(large_folder_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
