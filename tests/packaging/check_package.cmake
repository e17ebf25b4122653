# SPDX-License-Identifier: MIT
# Builds the Debian package and checks its control fields, its exact file list with modes, the
# icon's size, the copyright file and the changelogs, the programs' hardening, what lintian
# says, and that the unpacked programs convert a tune with the siddump beside them.
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DDPKG_DEB=dpkg-deb -DVERSION=0.2
#         -DDEB_VERSION=0.2-1 -DGZIP=gzip -DLINTIAN=lintian -DHARDENING_CHECK=hardening-check
#         -DAPP_ID=... -DTUNE=tune.sid -DWORKDIR=scratch -P check_package.cmake
cmake_minimum_required(VERSION 3.25)  # the policies of the project, IN_LIST among them
if(NOT EXISTS "${DPKG_DEB}")
  message("SKIP: dpkg-deb is not installed")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
run(${CPACK} -G DEB --config ${CONFIG} -B ${WORKDIR})
file(GLOB packages ${WORKDIR}/tovarel_${DEB_VERSION}_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tovarel_${DEB_VERSION}_<arch>.deb in ${WORKDIR}, found: ${packages}")
endif()
set(deb ${packages})

# Control fields.
set(failures "")
function(expect_field name pattern)
  execute_process(COMMAND ${DPKG_DEB} --field ${deb} ${name} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT value MATCHES "${pattern}")
    set(failures "${failures}\n  ${name}: '${value}' does not match '${pattern}'" PARENT_SCOPE)
  endif()
endfunction()
string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REPLACE "." "\\." deb_version_pattern "${DEB_VERSION}")
expect_field(Package "^tovarel$")
expect_field(Version "^${deb_version_pattern}$")
expect_field(Maintainer "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
expect_field(Section "^sound$")
# A one-line summary, then the long text on lines that start with a space.
expect_field(Description "^turn the notes of C64 SID tunes into AdLib tracker patterns\n .+")
execute_process(COMMAND ${DPKG_DEB} --field ${deb} Description OUTPUT_VARIABLE description)
string(REPLACE ";" "," description "${description}")  # the same width, not a list separator
string(REPLACE "\n" ";" description_lines "${description}")
foreach(line ${description_lines})
  string(LENGTH "${line}" width)
  if(width GREATER 80)
    set(failures "${failures}\n  Description line of ${width} characters (Debian keeps 80): ${line}")
  endif()
endforeach()
# Found by dpkg-shlibdeps, with versions: the C and C++ runtimes and Qt's widgets.
expect_field(Depends "(^|, )libc6 \\(>= [^)]+\\)")
expect_field(Depends "(^|, )libstdc\\+\\+6 \\(>= [^)]+\\)")
expect_field(Depends "(^|, )libqt6widgets6 \\(>= [^)]+\\)")

# The files with their modes and owners; folders are left out.
run(${DPKG_DEB} --contents ${deb})
string(REPLACE "\n" ";" lines "${out}")
set(listed "")
foreach(line ${lines})
  if(line MATCHES "^([-a-z]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (.*[^/])$")
    list(APPEND listed "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  endif()
endforeach()
list(SORT listed)
set(expected
  "-rwxr-xr-x root/root ./usr/bin/siddump"
  "-rwxr-xr-x root/root ./usr/bin/tovarel"
  "-rwxr-xr-x root/root ./usr/bin/tovarel-convert"
  "-rw-r--r-- root/root ./usr/share/applications/${APP_ID}.desktop"
  "-rw-r--r-- root/root ./usr/share/doc/tovarel/changelog.Debian.gz"
  "-rw-r--r-- root/root ./usr/share/doc/tovarel/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/tovarel/copyright"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/${APP_ID}.png"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg"
  "-rw-r--r-- root/root ./usr/share/lintian/overrides/tovarel"
  "-rw-r--r-- root/root ./usr/share/man/man1/siddump.1.gz"
  "-rw-r--r-- root/root ./usr/share/man/man1/tovarel-convert.1.gz"
  "-rw-r--r-- root/root ./usr/share/man/man1/tovarel.1.gz"
  "-rw-r--r-- root/root ./usr/share/metainfo/${APP_ID}.metainfo.xml")
list(SORT expected)
if(NOT listed STREQUAL expected)
  string(REPLACE ";" "\n  " listed_text "${listed}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  set(failures "${failures}\n  files:\n  ${listed_text}\n  expected:\n  ${expected_text}")
endif()

# The unpacked tree: the PNG's header holds 256 x 256, the metainfo names this release.
set(root ${WORKDIR}/root)
run(${DPKG_DEB} --extract ${deb} ${root})
file(READ ${root}/usr/share/icons/hicolor/256x256/apps/${APP_ID}.png png LIMIT 24 HEX)
if(NOT png MATCHES "^89504e470d0a1a0a0000000d49484452(........)(........)$" OR
   NOT CMAKE_MATCH_1 STREQUAL "00000100" OR NOT CMAKE_MATCH_2 STREQUAL "00000100")
  set(failures "${failures}\n  the PNG icon is not a 256 x 256 PNG: ${png}")
endif()
file(READ ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml metainfo)
string(FIND "${metainfo}" "<release version=\"${VERSION}\"" at)
if(at EQUAL -1)
  set(failures "${failures}\n  the metainfo has no <release> for version ${VERSION}")
endif()

# The copyright file in Debian's machine-readable format: the format line first, our files under
# MIT, and every licence that a Files paragraph names either spelled out in its own License
# paragraph or found in the system's common licences.
file(READ ${root}/usr/share/doc/tovarel/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n")
  set(failures "${failures}\n  copyright: the first line is not the 1.0 format line")
endif()
string(REPLACE ";" "," copyright_text "${copyright}")
string(REGEX REPLACE "\n\n+" ";" paragraphs "${copyright_text}")
set(named_licenses "")
set(spelled_out "")
set(star_license "")
foreach(paragraph ${paragraphs})
  if(paragraph MATCHES "^Files: ([^\n]*)\n" AND paragraph MATCHES "\nCopyright: [^\n]+"
     AND paragraph MATCHES "\nLicense: ([^\n]+)")
    set(license ${CMAKE_MATCH_1})
    list(APPEND named_licenses ${license})
    if(paragraph MATCHES "^Files: \\*\n")
      set(star_license ${license})
    endif()
  elseif(paragraph MATCHES "^Files:")
    set(failures "${failures}\n  copyright: a Files paragraph without Copyright or License: ${paragraph}")
  elseif(paragraph MATCHES "^License: ([^\n]+)\n ")
    list(APPEND spelled_out ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT star_license STREQUAL "MIT")
  set(failures "${failures}\n  copyright: 'Files: *' is under '${star_license}', not MIT")
endif()
if(NOT copyright MATCHES "\nLicense: MIT\n Permission is hereby granted, free of charge,")
  set(failures "${failures}\n  copyright: the MIT licence's text is not spelled out")
endif()
foreach(license ${named_licenses})
  if(NOT license IN_LIST spelled_out AND NOT EXISTS /usr/share/common-licenses/${license})
    set(failures "${failures}\n  copyright: licence ${license} has no License paragraph")
  endif()
endforeach()

# The changelogs: the package's top entry is this version, in the layout dpkg parses, and the
# upstream changelog's newest section is this release.
function(gunzip name variable)
  execute_process(COMMAND ${GZIP} -dc ${root}/usr/share/doc/tovarel/${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text)
  if(NOT status EQUAL 0)
    set(failures "${failures}\n  ${name} is not a gzip file" PARENT_SCOPE)
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
gunzip(changelog.Debian.gz debian_changelog)
if(NOT debian_changelog MATCHES "^tovarel \\(${deb_version_pattern}\\) [a-z-]+; urgency=[a-z]+\n\n  \\* ")
  set(failures "${failures}\n  changelog.Debian.gz does not start with an entry for ${DEB_VERSION}")
endif()
if(NOT debian_changelog MATCHES "\n -- [^<>\n]+ <[^<>@ ]+@[^<>@ ]+>  (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [-+][0-9][0-9][0-9][0-9]\n")
  set(failures "${failures}\n  changelog.Debian.gz has no trailer line ' -- Name <address>  date'")
endif()
gunzip(changelog.gz upstream_changelog)
if(NOT upstream_changelog MATCHES "\n## ([^ \n]+)")
  set(failures "${failures}\n  changelog.gz has no release section")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  set(failures "${failures}\n  changelog.gz's newest release is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()

# Hardening of the stripped programs, as hardening-check reads it from the ELF files: PIE, stack
# protector, fortified functions, read-only relocations bound at start. Control-flow protection
# is not among Debian 12's default flags. The window's own calls of the string and memory
# functions all write into buffers whose size the compiler cannot see, so no checked variant is
# left to find in it; the other two programs, built with the same flags, show them.
set(missing_tools "")
if(EXISTS "${HARDENING_CHECK}")
  foreach(program tovarel tovarel-convert siddump)
    set(options --nocfprotection)
    if(program STREQUAL "tovarel")
      list(APPEND options --nofortify)
    endif()
    execute_process(COMMAND ${HARDENING_CHECK} ${options} ${root}/usr/bin/${program}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      set(failures "${failures}\n  hardening-check ${program} (${status}):\n${out}${err}")
    endif()
  endforeach()
else()
  list(APPEND missing_tools hardening-check)
endif()

# lintian: no error and no warning (informational tags are allowed).
if(EXISTS "${LINTIAN}")
  execute_process(COMMAND ${LINTIAN} ${deb} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(out MATCHES "(^|\n)[EW]: " OR NOT status EQUAL 0)
    set(failures "${failures}\n  lintian (${status}):\n${out}${err}")
  endif()
else()
  list(APPEND missing_tools lintian)
endif()

# The stripped tovarel-convert, started from outside the build, dumps a tune with the siddump
# that sits beside it.
if(EXISTS "${TUNE}")
  execute_process(COMMAND ${root}/usr/bin/tovarel-convert --length 5 ${TUNE} tune.a2t
    WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORKDIR}/tune.a2t)
    set(failures "${failures}\n  the unpacked tovarel-convert failed (${status}): ${out}${err}")
  endif()
else()
  message(STATUS "no tune at ${TUNE}: the unpacked programs are not run on one")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${deb}:${failures}")
endif()
if(missing_tools)
  # Only once nothing failed: the skip text would hide a failure from CTest.
  message("SKIP: everything else as expected, but not installed: ${missing_tools}")
  return()
endif()
message(STATUS "${deb}: fields, files and programs as expected")
