// Reading the DefinitionFile line by line, the normal form of a line, the
// scanners that all statement parsers consume CurrentLine with, the dispatch
// of a statement to its parser, and the one diagnostic routine.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"

// The unparsed rest of the current statement.
extern BoundedString<255> CurrentLine;
// Number of the next physical line to be read, from 1.
extern std::uint16_t LineNumber;

inline constexpr char kCommentChar = ';';
inline bool IsQuoteChar(char c) { return c == '"' || c == '\''; }

// Reads the whole DefinitionFile and dispatches every statement.
void CompileDefinitions();
// Delivers the next non-empty normalised line in CurrentLine; false at the end.
bool NextLine();
// Trims CurrentLine, upper-cases it outside quotes and cuts a ';' comment.
void NormalizeLine();
// DEF/D to the key definition parser, SET/S to the option parser, else a report.
void DispatchStatement();

// Removes the blanks at the front of CurrentLine.
void SkipBlanks();
// Removes `word` and the blanks after it when CurrentLine begins with it.
// An empty word always matches and removes nothing.
bool TakeWord(const BoundedString<6>& word);
// TakeWord of `first`, else of `second`.
bool TakeEither(const BoundedString<6>& first, const BoundedString<6>& second);
// Up to three words in any order, three passes; true when every needed word
// was found. Found words stay removed even when the answer is false.
bool TakePhrase(const BoundedString<6>& word1, const BoundedString<6>& word2,
                const BoundedString<6>& word3, bool need1, bool need2, bool need3);

// ":   Err:  <message>! Skipped." and a line end, then the rest of CurrentLine.
void ReportSkipped(const BoundedString<255>& message);
