# SPDX-License-Identifier: GPL-3.0-or-later
# What differs between the systems built for, in one place: the platform folder,
# the shared platform files a system leaves out, the TLS file, the libraries.
#
# A cross build (Windows with mingw-w64, Linux on arm64) makes the libraries,
# the programs and their packages, and the unit tests, run through
# CMAKE_CROSSCOMPILING_EMULATOR (Wine, qemu); the end-to-end tests are the
# native build's.

if(WIN32)
  set(KORALE_SYSTEM_DIR win32)
  # The Linux desktop's views, sound and speech service: win32/ has its own
  # window view, sound and speech (SAPI 5); win32/desktop.cpp answers for the rest.
  set(KORALE_SYSTEM_LEAVES_OUT view_terminal.cpp view_window.cpp audio_sdl.cpp speech_service.cpp)
  set(PARLUME_TLS_SOURCE src/net/tls_schannel.cpp)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  set(KORALE_SYSTEM_DIR posix)
  set(KORALE_SYSTEM_LEAVES_OUT)
  set(PARLUME_TLS_SOURCE src/net/tls.cpp)
endif()
set(PARLUME_TLS_SOURCES src/net/tls.cpp src/net/tls_schannel.cpp)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  find_package(OpenSSL REQUIRED)
endif()
# Compressed bodies and the news memory: zlib from the system (mingw-w64's on
# Windows); SQLite from the system, or on Windows from the kept source.
# Windows has no zlib1.dll: mingw-w64's static libz.a goes into each program
# (its import library libz.dll.a would be found first).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
if(WIN32)
  add_subdirectory(third_party/sqlite)
else()
  find_package(SQLite3 REQUIRED)
endif()
find_package(Threads REQUIRED)

# The built-in voice's library on Windows: libespeak-ng from the kept source,
# a DLL beside the programs, with the voice data of Debian's espeak-ng-data
# (the same release) under the KORALE root. Only Portuguese's dictionary is
# taken; the phoneme tables, language and variant files are all small.
if(WIN32)
  add_subdirectory(third_party/espeak-ng)
  set(ESPEAK_DATA_SOURCE /usr/lib/x86_64-linux-gnu/espeak-ng-data)
  set(ESPEAK_DATA_TARGET ${KORALE_SHARE_DIR}/espeak-ng-data)
  add_custom_command(OUTPUT ${ESPEAK_DATA_TARGET}/pt_dict
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ESPEAK_DATA_TARGET}
    COMMAND ${CMAKE_COMMAND} -E copy ${ESPEAK_DATA_SOURCE}/phondata ${ESPEAK_DATA_SOURCE}/phonindex
            ${ESPEAK_DATA_SOURCE}/phontab ${ESPEAK_DATA_SOURCE}/intonations ${ESPEAK_DATA_SOURCE}/pt_dict
            ${ESPEAK_DATA_TARGET}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ESPEAK_DATA_SOURCE}/lang ${ESPEAK_DATA_TARGET}/lang
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ESPEAK_DATA_SOURCE}/voices/!v ${ESPEAK_DATA_TARGET}/voices/!v
    DEPENDS ${ESPEAK_DATA_SOURCE}/pt_dict VERBATIM)
  add_custom_target(espeak_data ALL DEPENDS ${ESPEAK_DATA_TARGET}/pt_dict)
endif()

function(korale_system_libraries target)
  if(WIN32)
    # Sockets; the window view (GDI, windows, clipboard); sound (waveOut);
    # starting programs; SAPI 5 voices through COM.
    target_link_libraries(${target} PUBLIC Threads::Threads ws2_32 gdi32 user32 winmm shell32 ole32 sapi)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/third_party/espeak-ng/src/include)
    add_dependencies(${target} espeak-ng espeak_data)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
    pkg_check_modules(SPEECHD REQUIRED IMPORTED_TARGET speech-dispatcher)
    # The window view, SDL sound and the speech engines open their libraries when
    # first used (loaded_library.h): only their headers are needed here.
    target_include_directories(${target} PRIVATE ${SDL2_INCLUDE_DIRS} ${FONTCONFIG_INCLUDE_DIRS}
                                                 ${ESPEAKNG_INCLUDE_DIRS} ${SPEECHD_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} PRIVATE PkgConfig::NCURSESW)
  else()
    # A cross build for another Linux: the arm64 ncurses, and the build
    # machine's headers of the libraries opened at first use (their interfaces
    # are the same on every architecture).
    find_library(NCURSESW_LIBRARY ncursesw REQUIRED)
    target_include_directories(${target} PRIVATE /usr/include/SDL2 /usr/include/espeak-ng
                                                 /usr/include/speech-dispatcher
                                                 ${CMAKE_SOURCE_DIR}/cmake/aarch64-headers)
    target_link_libraries(${target} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} PRIVATE ${NCURSESW_LIBRARY})
  endif()
endfunction()

function(parlume_system_libraries target)
  target_link_libraries(${target} PRIVATE ZLIB::ZLIB SQLite::SQLite3)
  if(WIN32)
    # SChannel and the certificate chains.
    target_link_libraries(${target} PUBLIC secur32 crypt32)
  else()
    target_link_libraries(${target} PUBLIC OpenSSL::SSL OpenSSL::Crypto)
  endif()
endfunction()
