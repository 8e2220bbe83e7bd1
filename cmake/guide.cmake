# SPDX-License-Identifier: GPL-3.0-or-later
# The user's guide as a web page, for every system: LEIA-ME.md through cmark,
# inside a page that names its language and characters, so that a browser
# (and the screen reader in it) reads it as Brazilian Portuguese. Windows
# opens a .md file with nothing.
find_program(PARLUME_CMARK cmark)
if(NOT PARLUME_CMARK)
  message(FATAL_ERROR "cmark makes the HTML guide: scripts/install-deps.sh installs it")
endif()
set(PARLUME_GUIDE ${CMAKE_BINARY_DIR}/share/doc/parlume/LEIA-ME.html)
add_custom_command(OUTPUT ${PARLUME_GUIDE}
  COMMAND ${CMAKE_COMMAND} -DCMARK=${PARLUME_CMARK} -DSOURCE=${CMAKE_SOURCE_DIR}/LEIA-ME.md -DOUTPUT=${PARLUME_GUIDE}
          -P ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/LEIA-ME.md ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake VERBATIM)
add_custom_target(parlume_guide ALL DEPENDS ${PARLUME_GUIDE})
add_dependencies(parlume parlume_guide)
