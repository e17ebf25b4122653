#!/usr/bin/env bash
# Puts the licence line `SPDX-License-Identifier: MIT` at the top of every source, script and
# build file of the project that lacks it, in the file's own comment syntax: `//` for C and C++,
# `#` for CMake and shell (below the `#!` line of a script). A file counts as having it when one
# of its first five lines names an SPDX licence, so a second run changes nothing.
#
#   scripts/spdx.sh [DIR]          adds the line where it is missing
#   scripts/spdx.sh --check [DIR]  lists the files that lack it; exit status 1 when there are any
#
# DIR is the top of a git checkout, the project by default. The files are the ones git knows of
# or would add (tracked, and untracked ones that .gitignore does not hide).
set -euo pipefail

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -gt 1 ] || [[ "${1:-}" == -* ]]; then
  echo "usage: $0 [--check] [DIR]" >&2
  exit 2
fi
cd "${1:-$(dirname "$0")/..}"
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "$0: $(pwd) is not a git checkout" >&2
  exit 2
fi

line="SPDX-License-Identifier: MIT"

starts_with_shebang() { [ "$(head -c 2 "$1" | tr -d '\0')" = "#!" ]; }

# The comment that carries the line in FILE, or nothing for a file that is not ours to mark
# (data, documents, pictures, test material).
comment_for() {
  case "$1" in
    *.c | *.cc | *.cpp | *.h | *.hpp) echo "// $line" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py) echo "# $line" ;;
    *)
      # Other scripts are known by their #! line (.ci/run, for one).
      if starts_with_shebang "$1"; then echo "# $line"; fi ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted but not yet staged
  comment=$(comment_for "$file")
  [ -n "$comment" ] || continue
  head -n 5 "$file" | grep -q "SPDX-License-Identifier:" && continue
  missing=$((missing + 1))
  if $check; then
    echo "$file"
    continue
  fi
  # Written back through the same file, so its mode and links stay as they are.
  tmp=$(mktemp)
  if starts_with_shebang "$file"; then
    { head -n 1 "$file"; echo "$comment"; tail -n +2 "$file"; } > "$tmp"
  else
    { echo "$comment"; cat "$file"; } > "$tmp"
  fi
  cat "$tmp" > "$file"
  rm -f "$tmp"
done < <(git ls-files -z --deduplicate --cached --others --exclude-standard)

if $check && [ "$missing" -gt 0 ]; then
  echo "$missing file(s) without the line '$line'; scripts/spdx.sh adds it" >&2
  exit 1
fi
exit 0
