// The DEF statement: one to five keys, "=", and a body of command items in
// square brackets and quoted texts, compiled into one DefinitionTable record.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bounded_string.h"

// The byte in front of every command code in a body.
inline constexpr std::uint8_t kCommandEscape = 31;

// Compiles the rest of a DEF line (the statement word is gone). Answers
// false only for the stop of a full DefinitionTable.
bool ParseDefStatement();
// "[" words "]": appends CommandEscape and the code to DefinitionBody.
bool ParseCommandItem();
// A quoted text: appends its characters to DefinitionBody.
bool ParseTextItem();
// A text in '"' or '\'' at the front of the rest of the line. Without its
// closing quote the whole rest is taken and the answer is false.
bool ReadQuotedText(BoundedString<255>& text);
// ReadQuotedText with the text as a view into CurrentLine.
bool TakeQuotedText(std::string_view& text);
