#!/usr/bin/env bash
# Comments speak as this project's own developer: they say why, in the project's words, and point
# at no outside design document or its numbered sections; a protocol or standard is named for what
# it is (EWMH, the Secret Service).
set -uo pipefail
cd "$(dirname "$0")/.."
found=$(git ls-files -- src tests tools bench scripts cmake 'CMakeLists.txt' Makefile \
  | grep -E '\.(cpp|h|sh|py|cmake)$|CMakeLists\.txt$|Makefile$' \
  | grep -v '^scripts/check-comments\.sh$' \
  | xargs grep -nE '(//|/\*|^\s*\*|^\s*#).*(\bspec\b|\bspecification\b|\bPart [0-9]+(\.[0-9]+)?\b)' 2>/dev/null)
if [ -n "$found" ]; then
  echo "$found"
  echo "check-comments: a comment names a design text or its parts; say what the code does and why instead" >&2
  exit 1
fi
