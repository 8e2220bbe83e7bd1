# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package. The build tree already has the layout of
# an installation (bin/, share/), so installing copies it: the programs find
# their data at ../share/korale beside themselves under any prefix.

# Manual pages and the desktop entry join the build tree's share/ too; the pages
# are compressed as Debian keeps them.
set(PARLUME_MAN_PAGES parlume parlume-tool)
set(PARLUME_MAN_OUTPUTS)
foreach(page ${PARLUME_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/share/man/man1/${page}.1)
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/${page}.1 ${out}
    COMMAND gzip -9nf ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1 VERBATIM)
  list(APPEND PARLUME_MAN_OUTPUTS ${out}.gz)
endforeach()
set(PARLUME_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/share/applications/parlume.desktop)
add_custom_command(OUTPUT ${PARLUME_DESKTOP_ENTRY}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/parlume.desktop ${PARLUME_DESKTOP_ENTRY}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/parlume.desktop VERBATIM)
add_custom_target(parlume_docs ALL DEPENDS ${PARLUME_MAN_OUTPUTS} ${PARLUME_DESKTOP_ENTRY})
# Building the program alone leaves a tree ready to install, as for its data.
add_dependencies(parlume parlume_docs)

# Only the two programs: korale-voicegen, tests and benchmarks are for building.
install(TARGETS parlume parlume-tool RUNTIME DESTINATION bin)
# The build's bookkeeping of the voice pack (its stamp and manifest) is no data.
install(DIRECTORY ${KORALE_SHARE_DIR}/ DESTINATION share/korale
  PATTERN .voicepack EXCLUDE
  PATTERN .voicegen-manifest EXCLUDE)
install(FILES ${PARLUME_MAN_OUTPUTS} DESTINATION share/man/man1)
install(FILES ${PARLUME_DESKTOP_ENTRY} DESTINATION share/applications)

# The package's maintainer, who answers for it: the packager's own address,
# taken from DEBFULLNAME and DEBEMAIL as Debian's tools take it, or given as
# -DPARLUME_MAINTAINER="Name <address>". Without either, a placeholder in the
# reserved example.org domain marks a package not meant to be published.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(parlume_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(parlume_default_maintainer "Parlume local build <parlume@example.org>")
endif()
# Builds configured before kept a host-less placeholder, which lintian refuses.
if(PARLUME_MAINTAINER STREQUAL "Parlume <parlume@localhost>")
  unset(PARLUME_MAINTAINER CACHE)
endif()
set(PARLUME_MAINTAINER "${parlume_default_maintainer}" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")
if(PARLUME_MAINTAINER MATCHES "@example\\.org>")
  message(STATUS "Debian package maintainer is a placeholder: set PARLUME_MAINTAINER before publishing")
endif()

# What Debian asks of every package, in /usr/share/doc/parlume: the licence in
# machine-readable form, the changelog (a native package's), the guides; and
# lintian's overrides, each with its reason.
set(PARLUME_CHANGELOG ${CMAKE_BINARY_DIR}/share/doc/parlume/changelog)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${PARLUME_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${PARLUME_CHANGELOG}.gz
  COMMAND gzip -9nkf ${PARLUME_CHANGELOG}
  DEPENDS ${PARLUME_CHANGELOG} VERBATIM)
add_custom_target(parlume_changelog ALL DEPENDS ${PARLUME_CHANGELOG}.gz)
add_dependencies(parlume parlume_changelog)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${PARLUME_CHANGELOG}.gz
  ${CMAKE_SOURCE_DIR}/LEIA-ME.md ${PARLUME_GUIDE} ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION share/doc/parlume)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION share/lintian/overrides RENAME parlume)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PARLUME_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-voicing news-feed reader in Portuguese")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above these lines and indents them as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Parlume reads RSS and Atom feeds aloud for blind and low-vision people who
speak Portuguese. Everything it shows in its 80x25 text window, in a terminal
or in a window of its own, is also spoken, from recorded words or a speech
synthesizer. Feeds are kept in an index of categories and browsed with the
keyboard alone; items open in a talking browser or the desktop's browser.")
# The linked libraries come from dpkg-shlibdeps. Those of the window view, the
# sound and the speech engines are opened at run time, which it cannot see: they
# are named here, at the first versions with every function the programs use.
# The synthesizer opens its pt-br voice by name at run time, so the voice data
# is named too and not left to a library's own dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for the system built for, not the build machine.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0 (>= 2.0.16), libsdl2-ttf-2.0-0 (>= 2.0.18), libfontconfig1 (>= 2.12.6), \
libespeak-ng1 (>= 1.51+dfsg), libspeechd2 (>= 0.8.3), espeak-ng-data")
# The talking browser, the external speech engines, the desktop's handlers and
# the window view's font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lynx, speech-dispatcher, xdg-utils, fonts-dejavu-core")
# The clipboard of the terminal view.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xclip | wl-clipboard")
include(CPack)
