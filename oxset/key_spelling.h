// How a definition file writes a key code: every spelling that the key
// notation reads as that code in a given place, the readable one first. The
// listing of a command file and the notes of the editor diagnostics write
// keys with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a key stands: the first key of a DEF sequence (stored as read), a
// second or later key (stored folded, so ^B is B), or the key of SET CONFIRM
// CHAR, where '=' is a key as it stands (in a DEF it is only after a
// prefix: S-=).
enum class KeyPlace { First, Follow, Confirm };

// The spellings that give `code` in `place`: the readable one first, then
// the others from the shortest on. Empty when no definition file can give
// that code there.
const std::vector<std::string>& KeySpellings(std::uint8_t code, KeyPlace place);

// The readable spelling, or "<XX>" (the code in hexadecimal) for a code that
// has none in that place.
std::string KeyText(std::uint8_t code, KeyPlace place);

// The keys of a stored sequence, readable, separated by blanks.
std::string SequenceText(const unsigned char* keys, std::size_t count);
