// The glyphs of code page 866 as the PC's video font draws them: Unicode
// code points for all 256 byte values, the PC pictures for 1..31 and 127
// included (byte 0 draws as a blank).
#pragma once

#include <string>
#include <string_view>

// The code point that byte `byte` is drawn as.
char32_t Cp866Glyph(unsigned char byte);

// The CP866 byte for a typed or quoted character: printable ASCII (32..126)
// and 128..255. False for characters that CP866 does not have, and for the
// control pictures, which are never typed.
bool Cp866FromUnicode(char32_t code, unsigned char& byte);

// Converts UTF-8 text (as written in the sources) to CP866 bytes; a
// character that CP866 lacks becomes '?'.
std::string Cp866(std::string_view utf8);

// Converts CP866 text to UTF-8 for the host (file names): bytes below 128
// stay as they are, the others become their glyphs.
std::string Cp866ToUtf8(std::string_view cp866);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code);
