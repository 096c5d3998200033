#!/bin/sh
# Writes ox.cmd, a tiny command file of our own making: two bytes, the
# signature "Orvex", version 1.5, KeepLength 31 (big-endian), twenty bytes
# standing for the editor's own data, and an old tail that oxset replaces.
cd "$(dirname "$0")" || exit 1
{
  printf 'OX'
  printf 'Orvex\001\005\000\037'
  printf 'EDITOR-CONFIGURATION'
  printf 'OLD-TAIL'
} > ox.cmd
