#!/usr/bin/env bash
# Fails when a parameterised test shows a case as raw bytes ("40-byte object <...>") in the
# test listing, and so in ctest's test names and in failure messages, instead of its name.
set -euo pipefail

status=0
for program in "$@"; do
  listing="$("${program}" --gtest_list_tests)"
  if grep 'byte object <' <<<"${listing}"; then
    echo "$(basename "${program}"): the cases above print as bytes; give their type a PrintTo" >&2
    status=1
  fi
done
exit "${status}"
