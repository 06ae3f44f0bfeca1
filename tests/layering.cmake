# The folders depend one way: app -> the windows -> ui -> formats -> gif -> platform. A window reads the main
# window's state through mainwindow/'s header, and mainwindow/ reaches no other window. Fails on
# the first include that points the wrong way.
set(rules
  "platform:gif|formats|ui|mainwindow|slideshow|config|scan|app"
  "gif:formats|ui|mainwindow|slideshow|config|scan|app"
  "formats:ui|mainwindow|slideshow|config|scan|app"
  "ui:mainwindow|slideshow|config|scan|app"
  "mainwindow:slideshow|config|scan|app"
  "slideshow:config|scan|app"
  "config:slideshow|scan|app"
  "scan:slideshow|config|app")
set(failures "")
foreach(rule ${rules})
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"(${forbidden})/")
    foreach(line ${includes})
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      string(APPEND failures "${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes that point up the layers:\n${failures}")
endif()
