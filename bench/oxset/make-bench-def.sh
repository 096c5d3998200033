#!/bin/sh
# Writes the benchmark's definition file to $1: DEF statements that fill the
# definition table to exactly 4096 bytes, interleaved with several thousand
# comment and SET lines. Lines end in CR LF.
set -eu
awk 'BEGIN {
  room = 4096; used = 0; n = 0
  split("F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12", fkeys, " ")
  # Two-key sequences: a function key with or without a prefix, then a letter.
  # A record of 2 keys and a body of 10 bytes is 14 bytes.
  while (room - used >= 14 + 4) {
    first = fkeys[int(n / 26) % 12 + 1]
    prefix = (int(n / 312) == 0) ? "" : (int(n / 312) == 1 ? "S-" : "C-")
    letter = sprintf("%c", 65 + n % 26)
    printf "DEF %s%s %s = [UP] \047abc%05d\047\r\n", prefix, first, letter, n
    used += 14; n++
    for (i = 0; i < 7; i++) printf "; comment line %d.%d of the benchmark file\r\n", n, i
    for (i = 0; i < 3; i++) {
      k = (n * 3 + i) % 5
      if (k == 0) printf "SET TABS = 5 9 13 17 21 25 29 33\r\n"
      else if (k == 1) printf "set insert mode = yes ; the default\r\n"
      else if (k == 2) printf "SET MARGINS = 1 72 5\r\n"
      else if (k == 3) printf "SET CONFIRM CHAR = ENTER\r\n"
      else printf "SET DFLT EXT = \047txt\047\r\n"
    }
  }
  # The last record takes exactly the room that is left.
  body = room - used - 4
  text = ""
  for (i = 0; i < body; i++) text = text "z"
  printf "DEF ESC ESC = \047%s\047\r\n", text
}' > "$1"
