#!/usr/bin/env bash
# Writes a tool's man page from its own --help and --version (help2man), with
# each subcommand's --help as a section of its own, so that the page says what
# the tool says and is never written twice.
#   scripts/manpage.sh TOOL NAME DESCRIPTION OUTPUT
set -euo pipefail
tool=$1 name=$2 description=$3 output=$4
include=$(mktemp)
trap 'rm -f "$include"' EXIT
# The subcommands as --help lists them, under "Subcommands:".
subcommands=$("$tool" --help | awk '/^Subcommands:/ {on = 1; next} on && NF {print $1}')
for sub in $subcommands; do
  printf '[%s %s]\n' "$(echo "$name" | tr a-z A-Z)" "$(echo "$sub" | tr a-z A-Z)"
  # Each line of the subcommand's help as it is, in a no-fill block.
  printf '.nf\n'
  "$tool" "$sub" --help | sed -e 's/\\/\\e/g' -e 's/^[.'"'"']/\\\&&/'
  printf '.fi\n'
done > "$include"
printf '[SEE ALSO]\nThe sysop'"'"'s guide, SYSOP.md, and README.md, in the documentation directory (share/doc/nodemsg).\n' >> "$include"
help2man --no-info --no-discard-stderr --name="$description" --include="$include" --output="$output" "$tool"
