#!/usr/bin/env bash
# Outside input (sockets, HTTP bodies, files other programs write, other programs' output,
# gateway frames and parameters, a server's token) is read by the project's strict reader,
# protocol::Json (records through VANTREL_RECORD, or AnyCodable): it keeps 64-bit integers
# exact, refuses numbers it cannot hold and limits nesting. Qt's own JSON parser chooses its
# own number rule, so it may read only the app's own files, in the places listed below.
# Fails on any other use in src/ and tools/.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per file that may use Qt's parser: the path, then what it reads. Add a file only
# when everything it parses is a file this app wrote itself.
allowed=$(
  cat <<'LIST'
LIST
)

hits=$(grep -rnE --include='*.cpp' --include='*.h' 'Q(Json(Document|Value)|CborValue)::fromJson' src tools || true)
rc=0
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  file=${hit%%:*}
  if printf '%s\n' "$allowed" | awk '{print $1}' | grep -qxF -- "$file"; then
    continue
  fi
  echo "check-json-readers: $hit" >&2
  rc=1
done <<<"$hits"
if [ "$rc" -ne 0 ]; then
  echo "check-json-readers: read outside input with protocol::Json (VantrelProtocol/Json.h) into a record" \
    "or AnyCodable; Qt's JSON parser is for the app's own files listed in scripts/check-json-readers.sh" >&2
fi
exit "$rc"
