#!/usr/bin/env bash
# Lists every tracked .cpp/.h that clang-format would change, and fails if there is one.
# The version is pinned: another major version formats differently and would flag the tree.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat the listed files in place
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
JOBS=${JOBS:-$(nproc)}
WANT_VERSION=14

if ! "$CLANG_FORMAT" --version 2>/dev/null | grep -q "version ${WANT_VERSION}\."; then
  echo "check-format: needs clang-format ${WANT_VERSION} (CLANG_FORMAT=${CLANG_FORMAT})" >&2
  exit 2
fi

fix=0
[ "${1:-}" = "--fix" ] && fix=1

# clang-format in batches (its start-up costs more than formatting a file), in parallel, each
# batch into its own file so that their reports do not interleave. --dry-run reports a file
# that would change as "path:line:col: warning: code should be clang-formatted".
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
git ls-files -z -- '*.cpp' '*.h' \
  | OUT=$out CLANG_FORMAT=$CLANG_FORMAT xargs -0 -r -n 64 -P "$JOBS" sh -c \
      '"$CLANG_FORMAT" --style=file --dry-run --ferror-limit=1 "$@" >"$(mktemp -p "$OUT")" 2>&1' sh \
  || { cat "$out"/* >&2; echo "check-format: clang-format failed" >&2; exit 2; }
differing=$(cat "$out"/* \
  | sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' \
  | sort -u)

if [ -z "$differing" ]; then
  exit 0
fi
if [ "$fix" -eq 1 ]; then
  printf '%s\n' "$differing" | xargs -r -d '\n' "$CLANG_FORMAT" --style=file -i
  exit 0
fi
printf '%s\n' "$differing"
echo "check-format: $(printf '%s\n' "$differing" | wc -l) file(s) differ from clang-format; run scripts/check-format.sh --fix" >&2
exit 1
