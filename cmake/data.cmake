# SPDX-License-Identifier: GPL-3.0-or-later
# Installation data: copied into build/share/korale at build time, in the same
# relative layout as an installation under a prefix (share/korale).
set(KORALE_DATA_FILES
  # file in data/          destination under share/korale
  regras.rgr                som/difones/regras.rgr
  portug.exc                som/difones/portug.exc
  abreviaturas.txt          som/difones/abreviaturas.txt
  voice/caracteres.txt      som/letras/caracteres.txt
  voice/palavras.txt        som/letras/palavras.txt
  parlume.ini               parlume.ini
  KORALE.INI                KORALE.INI
)
set(KORALE_DATA_OUTPUTS)
list(LENGTH KORALE_DATA_FILES n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET KORALE_DATA_FILES ${i} src)
  list(GET KORALE_DATA_FILES ${j} dst)
  if(EXISTS ${CMAKE_SOURCE_DIR}/data/${src})
    add_custom_command(OUTPUT ${KORALE_SHARE_DIR}/${dst}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/${src} ${KORALE_SHARE_DIR}/${dst}
      DEPENDS ${CMAKE_SOURCE_DIR}/data/${src} VERBATIM)
    list(APPEND KORALE_DATA_OUTPUTS ${KORALE_SHARE_DIR}/${dst})
  endif()
endforeach()
add_custom_target(korale_data ALL DEPENDS ${KORALE_DATA_OUTPUTS})
if(TARGET parlume)
  add_dependencies(parlume korale_data)
endif()

# The recorded words of the voice pack are made at build time. CMake runs a
# cross-built program in a custom command directly, so a cross build asks its
# emulator itself: qemu, or Wine, which sees the build machine's files on its
# drive Z:.
if(TARGET korale-voicegen)
  file(GLOB VOICE_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/voice/*)
  set(drive)
  if(CMAKE_CROSSCOMPILING)
    set(voicegen ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:korale-voicegen>)
    if(WIN32)
      set(drive Z:)
    endif()
  else()
    set(voicegen korale-voicegen)
  endif()
  add_custom_command(OUTPUT ${KORALE_SHARE_DIR}/som/.voicepack
    COMMAND ${voicegen} ${drive}${CMAKE_SOURCE_DIR}/data/voice ${drive}${KORALE_SHARE_DIR}/som
    COMMAND ${CMAKE_COMMAND} -E touch ${KORALE_SHARE_DIR}/som/.voicepack
    DEPENDS korale-voicegen ${VOICE_TABLES} ${CMAKE_SOURCE_DIR}/data/regras.rgr ${CMAKE_SOURCE_DIR}/data/portug.exc
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  add_custom_target(korale_voicepack ALL DEPENDS ${KORALE_SHARE_DIR}/som/.voicepack)
  add_dependencies(parlume korale_voicepack)
endif()
