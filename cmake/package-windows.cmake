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
install(FILES ${CMAKE_SOURCE_DIR}/LEIA-ME.md ${PARLUME_GUIDE} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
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

# Signing, when the packager has a code-signing certificate (PEM files; a
# timestamp server's address keeps signatures good after the certificate
# expires).
set(PARLUME_SIGN_CERT "" CACHE FILEPATH "Authenticode certificate (PEM) that signs the Windows programs and installer")
set(PARLUME_SIGN_KEY "" CACHE FILEPATH "The certificate's private key (PEM)")
set(PARLUME_SIGN_TIMESTAMP "" CACHE STRING "Address of an RFC 3161 timestamp server for the signatures")
foreach(file PARLUME_SIGN_CERT PARLUME_SIGN_KEY)
  if(PARLUME_SIGN_CERT OR PARLUME_SIGN_KEY)
    if(NOT EXISTS "${${file}}" OR IS_DIRECTORY "${${file}}")
      message(FATAL_ERROR "Signing needs a certificate and its key: ${file} names \"${${file}}\", which is no file")
    endif()
  endif()
endforeach()
set(CPACK_PARLUME_SIGN_CERT ${PARLUME_SIGN_CERT})
set(CPACK_PARLUME_SIGN_KEY ${PARLUME_SIGN_KEY})
set(CPACK_PARLUME_SIGN_TIMESTAMP ${PARLUME_SIGN_TIMESTAMP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/sign-windows.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/sign-windows.cmake)
include(CPack)
