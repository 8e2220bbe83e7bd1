# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages: a portable ZIP and a per-user NSIS installer, both
# with the build tree's layout (bin\parlume.exe beside libespeak-ng.dll,
# share\korale\...), so the program finds its data beside itself either way.

# Only the two programs and the voice library: korale-voicegen is for building.
install(TARGETS parlume parlume-tool RUNTIME DESTINATION bin)
install(FILES $<TARGET_FILE:espeak-ng> DESTINATION bin)
install(DIRECTORY ${KORALE_SHARE_DIR}/ DESTINATION share/korale
  PATTERN .voicepack EXCLUDE
  PATTERN .voicegen-manifest EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/LEIA-ME.md ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION .)

# The ZIP alone carries the marker that keeps a copy's files beside it
# (win32/paths.cpp): packaging/windows-packages.cmake adds this folder to it.
set(CPACK_PARLUME_PORTABLE_DIR ${CMAKE_SOURCE_DIR}/packaging/portable)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Parlume)
set(CPACK_PACKAGE_VENDOR Parlume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "leitor falado de notícias em português")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Parlume)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Parlume)
# Our installer script (packaging/NSIS.template.in): CMake's own asks for
# administrator rights and installs for every user.
set(CPACK_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging)
set(CPACK_NSIS_PACKAGE_NAME Parlume)
set(CPACK_NSIS_DISPLAY_NAME Parlume)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/windows-packages.cmake)
include(CPack)
