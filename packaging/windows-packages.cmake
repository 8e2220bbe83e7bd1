# SPDX-License-Identifier: GPL-3.0-or-later
# Read by CPack once per package. The ZIP is the portable copy: unpacked, it
# is one folder (Parlume-1.1-win64) with the marker file beside the program.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_PARLUME_PORTABLE_DIR};bin")
else()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
