# SPDX-License-Identifier: GPL-3.0-or-later
# Authenticode signatures for the Windows packages, when the packager names a
# certificate and its key (PARLUME_SIGN_CERT, PARLUME_SIGN_KEY at configure
# time, or cpack -D CPACK_PARLUME_SIGN_CERT=... -D CPACK_PARLUME_SIGN_KEY=...).
# Windows warns before an unsigned program from the internet runs, in a dialog
# that is hard to pass with a screen reader. Run by CPack twice: before
# packaging, on every program and library of the staged tree (after they were
# stripped: stripping would break a signature); after, on the installer.
if(NOT CPACK_PARLUME_SIGN_CERT AND NOT CPACK_PARLUME_SIGN_KEY)
  return()
endif()
foreach(file CPACK_PARLUME_SIGN_CERT CPACK_PARLUME_SIGN_KEY)
  if(NOT ${file} OR NOT EXISTS "${${file}}")
    message(FATAL_ERROR "Signing needs a certificate and its key: ${file} names \"${${file}}\", which is no file")
  endif()
endforeach()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode: scripts/install-deps.sh installs it")
endif()

if(CPACK_PACKAGE_FILES)
  set(unsigned)
  foreach(package ${CPACK_PACKAGE_FILES})
    if(package MATCHES "\\.exe$")
      list(APPEND unsigned "${package}")
    endif()
  endforeach()
else()
  file(GLOB_RECURSE unsigned "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
endif()

set(timestamp)
if(CPACK_PARLUME_SIGN_TIMESTAMP)
  set(timestamp -ts "${CPACK_PARLUME_SIGN_TIMESTAMP}")
endif()
foreach(file ${unsigned})
  execute_process(
    COMMAND "${OSSLSIGNCODE}" sign -certs "${CPACK_PARLUME_SIGN_CERT}" -key "${CPACK_PARLUME_SIGN_KEY}"
            -h sha256 -n "Parlume" -i "https://parlume.example.org/" ${timestamp} -in "${file}" -out "${file}.signed"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "osslsigncode could not sign ${file}:\n${output}")
  endif()
  file(RENAME "${file}.signed" "${file}")
endforeach()
