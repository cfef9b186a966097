#!/bin/sh
# Runs a tool; when a signal kills it (Qt 6.4's qmllint crashes now and then under parallel load), runs it
# again, up to three times. A crash says nothing of what the tool checks; whatever it reports, and any exit
# of its own, is passed on as it is. Usage: retry-when-killed.sh TOOL [ARGUMENTS...]
retries=3
attempt=0
while :; do
  "$@"
  status=$?
  # The shell reports a death by signal N as 128 + N; the signals number 1 to 64 (255 is an exit of -1).
  if [ "$status" -le 128 ] || [ "$status" -gt 192 ]; then
    exit "$status"
  fi
  if [ "$attempt" -ge "$retries" ]; then
    echo "$(basename "$1") was killed by signal $((status - 128)) $((attempt + 1)) times in a row" >&2
    exit "$status"
  fi
  attempt=$((attempt + 1))
  echo "$(basename "$1") was killed by signal $((status - 128)); running it again ($attempt of $retries)" >&2
done
