# Run by the install step, which knows the prefix: writes the desktop entry with the program's
# full path. Needs ZAPIC_ENTRY_TEMPLATE and ZAPIC_ENTRY_OUTPUT.
set(path "${CMAKE_INSTALL_PREFIX}/bin/zapic")
set(ZAPIC_TRY_EXEC "${path}")
if(path MATCHES "^[A-Za-z0-9/._+-]+$")
  set(ZAPIC_EXEC "${path}")
else()
  # Quoted by the desktop entry rules: ", `, $ and \ take a backslash inside the quotes, a % is
  # doubled, and the key file doubles every backslash once more.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" ZAPIC_EXEC "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" ZAPIC_TRY_EXEC "${path}")
endif()
configure_file("${ZAPIC_ENTRY_TEMPLATE}" "${ZAPIC_ENTRY_OUTPUT}" @ONLY)
