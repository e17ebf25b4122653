# Builds the Debian package and checks its control fields, its exact file list with modes, the
# icon's size, and that the unpacked programs convert a tune with the siddump beside them.
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DDPKG_DEB=dpkg-deb -DVERSION=0.2
#         -DAPP_ID=... -DTUNE=tune.sid -DWORKDIR=scratch -P check_package.cmake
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
file(GLOB packages ${WORKDIR}/tovarel_${VERSION}_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tovarel_${VERSION}_<arch>.deb in ${WORKDIR}, found: ${packages}")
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
expect_field(Package "^tovarel$")
expect_field(Version "^${version_pattern}$")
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
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/${APP_ID}.png"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg"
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
message(STATUS "${deb}: fields, files and programs as expected")
