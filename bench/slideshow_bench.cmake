# The slide show benchmark drives the program's windows.
if(TARGET zapic_app)
  target_link_libraries(slideshow_bench PRIVATE zapic_app)
else()
  set_target_properties(slideshow_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
