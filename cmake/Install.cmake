# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNU install directories), and the Debian package that
# `cpack` builds from the same rules. The programs sit together in bin/: the window and
# tovarel-convert run the siddump that sits beside them.
include(GNUInstallDirs)

# The reverse-DNS name that the desktop entry, the icon and the AppStream metainfo share.
set(TOVAREL_APP_ID io.github.tovarel.Tovarel)
set(TOVAREL_MAINTAINER "Tovarel maintainers <maintainers@tovarel.example>"
    CACHE STRING "The Debian package's Maintainer field")
set(TOVAREL_HOMEPAGE "https://github.com/tovarel/tovarel"
    CACHE STRING "The Debian package's Homepage field")

set(tovarel_programs tovarel-convert siddump)
set(tovarel_man_pages tovarel-convert siddump)
if(TARGET tovarel)
  list(PREPEND tovarel_programs tovarel)
  list(PREPEND tovarel_man_pages tovarel)
endif()
install(TARGETS ${tovarel_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' version notes, the .comment
# section, as Debian's own strip step does: nothing at run time reads them.
if(CMAKE_OBJCOPY)
  foreach(program ${tovarel_programs})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"objcopy could not drop .comment from \${program}\")
        endif()
      endif()")
  endforeach()
endif()

# Man pages are kept as plain roff in docs/man and installed compressed, as Debian's policy
# asks; -n leaves out the name and time stamp, so an unchanged page gives the same bytes.
find_program(TOVAREL_GZIP gzip)
set(man_outputs)
foreach(page ${tovarel_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  if(TOVAREL_GZIP)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}.1
      COMMAND ${TOVAREL_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page}.1
      DEPENDS ${source}
      VERBATIM)
    list(APPEND man_outputs ${output})
  else()
    list(APPEND man_outputs ${source})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documents in /usr/share/doc/tovarel: the licence terms in Debian's
# machine-readable copyright format, the package's own changelog and the upstream one, both
# compressed as the man pages are.
# The package's version comes from the top entry of its changelog, whose upstream part must be
# this project's version: a new release or revision starts with a new entry there.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/debian/changelog debian_top LIMIT_COUNT 1)
if(NOT debian_top MATCHES "^tovarel \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "data/debian/changelog: the first line is not 'tovarel (VERSION-REVISION) ...'")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/debian/changelog: the top entry is for ${CMAKE_MATCH_1}, "
                      "the project is ${PROJECT_VERSION}; add an entry for this version")
endif()
set(TOVAREL_DEBIAN_REVISION ${CMAKE_MATCH_2})
set(TOVAREL_DEB_VERSION ${PROJECT_VERSION}-${TOVAREL_DEBIAN_REVISION})
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tovarel)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${doc_dir})
set(doc_outputs)
foreach(pair "data/debian/changelog:changelog.Debian" "CHANGELOG.md:changelog")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(output ${PROJECT_BINARY_DIR}/doc/${name})
  set(compress)
  if(TOVAREL_GZIP)
    set(compress COMMAND ${TOVAREL_GZIP} -9 -n -f ${output})
    string(APPEND output .gz)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_BINARY_DIR}/doc/${name}
    ${compress}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND doc_outputs ${output})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${doc_outputs})
install(FILES ${doc_outputs} DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tovarel)

if(TARGET tovarel)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TOVAREL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TOVAREL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/scalable/${TOVAREL_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/256x256/${TOVAREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()

# The Debian package: `cpack` in the build folder writes tovarel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovarel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The revision makes the package a non-native one (0.2-1): the upstream changelog and the
# package's changelog.Debian stand side by side, as in any package built from an upstream
# release.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TOVAREL_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT ${TOVAREL_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TOVAREL_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn the notes of C64 SID tunes into AdLib tracker patterns")
# Wrapped by hand: dpkg shows the long description as it stands, and Debian keeps it under
# 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Tovarel turns the music of a Commodore 64 SID tune into patterns for AdLib
(OPL FM) trackers: AdlibTracker II modules (A2T) and SYNDER songs (SNG).
Its own dump program, siddump, plays the tune's 6502 code and writes what
the SID chip's three voices do, frame by frame; Tovarel reads that table and
writes every gate-on note into the note column of its voice's channel.

The package holds the window (tovarel), the same conversion for scripts
(tovarel-convert) and the dump program (siddump).]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries (Qt, the C++ runtime) and the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tovarel)
  # The window's captions are laid out for Tahoma, which Debian ships in fonts-wine.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)
endif()
# Debian ships stripped programs; the debugging symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
include(CPack)
