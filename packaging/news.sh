#!/bin/sh
# SPDX-License-Identifier: MIT
# Reads NEWS, the one record of what changed: each "Version X.Y.Z (YYYY-MM-DD)" heading starts
# a release, and the "  * " items under it (an item goes on over the lines indented by four
# spaces) are what it brought.
# Usage: news.sh latest NEWS                       the newest release: "X.Y.Z YYYY-MM-DD"
#        news.sh changelog NEWS PACKAGE MAINTAINER  every release as a Debian changelog entry
#        news.sh metainfo NEWS                     every release as an AppStream <release>
set -eu
mode=$1 news=$2
[ -r "$news" ] || { echo "news.sh: cannot read $news" >&2; exit 1; }
case $mode in
  latest|changelog|metainfo) ;;
  *) echo "news.sh: unknown mode $mode" >&2; exit 2 ;;
esac
LC_ALL=C awk -v mode="$mode" -v package="${3:-}" -v maintainer="${4:-}" '
function rfc2822(day,    cmd, out) {   # "Thu, 17 Dec 2026 00:00:00 +0000"
  cmd = "date -u -R -d " day
  cmd | getline out
  close(cmd)
  if (out == "") { print "news.sh: bad date " day > "/dev/stderr"; exit 1 }
  return out
}
function xml(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
function close_item() {
  if (item == "") return
  if (mode == "metainfo") print "          <li>" xml(item) "</li>"
  item = ""
}
function close_release() {
  close_item()
  if (version == "") return
  if (mode == "changelog") print "\n -- " maintainer "  " rfc2822(date) "\n"
  if (mode == "metainfo") print "        </ul>\n      </description>\n    </release>"
  version = ""
}
/^Version [0-9][0-9.]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/ {
  close_release()
  version = $2; date = substr($3, 2, 10); releases++
  if (mode == "latest") { print version, date; exit 0 }
  if (mode == "changelog") print package " (" version ") unstable; urgency=medium\n"
  if (mode == "metainfo") printf "    <release version=\"%s\" date=\"%s\">\n      <description>\n        <ul>\n", version, date
  next
}
version != "" && /^  \* / {
  close_item()
  item = substr($0, 5)
  if (mode == "changelog") print
  next
}
version != "" && item != "" && /^    [^ ]/ {
  item = item " " substr($0, 5)
  if (mode == "changelog") print
  next
}
version != "" && /^[^ ]/ && !/^-+$/ { close_item() }
END {
  close_release()
  if (!releases) { print "news.sh: no \"Version X.Y.Z (YYYY-MM-DD)\" heading in NEWS" > "/dev/stderr"; exit 1 }
}' "$news"
