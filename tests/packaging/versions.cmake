# SPDX-License-Identifier: MIT
# Every program says the project's one version for --version, and every man page names it.
#   cmake -DVERSION=0.2 -DPROGRAMS=a;b -DPAGES=x.1;y.1 -P versions.cmake
set(failures "")
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${program} --version
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT said MATCHES "^${name} ${VERSION}[ \n]")
    string(APPEND failures "\n  ${name} --version says '${said}' (status ${status})")
  endif()
endforeach()
foreach(page ${PAGES})
  file(STRINGS ${page} heading REGEX "^\\.TH ")
  if(NOT heading MATCHES "\"Tovarel ${VERSION}\"")
    string(APPEND failures "\n  ${page}: '${heading}' does not name Tovarel ${VERSION}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "not the project's version ${VERSION}:${failures}")
endif()
