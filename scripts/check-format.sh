#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from what clang-format makes of it with the
# repository's .clang-format. `clang-format -i` on those files mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
# clang-format's exit status only repeats what its report says: the report is what is read.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  { xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 || true; } |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted with the repository's .clang-format (run clang-format -i on them):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
