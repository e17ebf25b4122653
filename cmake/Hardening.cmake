# SPDX-License-Identifier: MIT
# The hardening that Debian 12 builds every package with (what `dpkg-buildflags` gives, with
# bindnow on as `hardening=+all` asks): fortified string and memory functions, stack
# protectors, format strings checked, read-only relocations bound at start. PIE is the
# compiler's own default on Debian, so neither dpkg-buildflags nor this adds it; the
# package test checks the programs for it.
#
# On for every gcc or clang build on ELF platforms, the release build that the package is made
# from among them; off under the sanitizers and in the fuzz build, which bring their own checks
# and whose runtime intercepts the same functions. Debug builds leave out _FORTIFY_SOURCE:
# without optimisation glibc ignores it and warns about it.
include_guard(GLOBAL)

option(TOVAREL_HARDEN "Build with Debian's hardening flags (optimised gcc and clang builds on ELF)"
       ON)

if(TOVAREL_HARDEN AND NOT TOVAREL_SANITIZE AND NOT TOVAREL_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  # Every target, the libraries and the benchmarks included, so that what the benchmarks
  # measure is what the package runs.
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
