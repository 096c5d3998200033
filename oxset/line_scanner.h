// CurrentLine and the scanners that every statement parser consumes it with,
// and the one diagnostic routine. The scanners take what they match from the
// front of the line together with the blanks after it, and match words as the
// beginning of the rest without needing a word boundary.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/bounded_string.h"

// The current statement. The scanners take characters from its front by
// moving LinePos: what stands from LinePos on is the unparsed rest.
extern BoundedString<255> CurrentLine;
extern std::size_t LinePos;

// A new current line, read from its start.
inline void SetCurrentLine(std::string_view text) {
  CurrentLine = text;
  LinePos = 0;
}
// The unparsed rest of the current line.
inline std::string_view RestOfLine() {
  return std::string_view(CurrentLine.View().data() + LinePos, CurrentLine.Length() - LinePos);
}
inline bool RestIsEmpty() {
  return LinePos >= CurrentLine.Length();
}
// The character at `index` in the rest; the caller keeps it inside the rest.
inline char RestChar(std::size_t index) {
  return CurrentLine[LinePos + index];
}
// Takes `count` characters (at most the whole rest) from the front of the rest.
inline void ConsumeLine(std::size_t count) {
  LinePos = std::min(LinePos + count, CurrentLine.Length());
}

inline constexpr char kCommentChar = ';';
inline bool IsQuoteChar(char c) {
  return c == '"' || c == '\'';
}

// Takes the blanks at the front of the rest.
inline void SkipBlanks() {
  const std::size_t end = CurrentLine.Length();
  while (LinePos < end && CurrentLine[LinePos] == ' ') ++LinePos;
}
// Words are compared by their first six characters at most.
inline constexpr std::size_t kWordCapacity = 6;

// TakeWord once the first character has matched.
inline bool TakeMatchedWord(std::string_view word) {
  const std::string_view rest = RestOfLine();
  const std::size_t length = word.size();
  if (length > rest.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if (rest[i] != word[i]) return false;
  }
  // The word and the blanks after it go in one step.
  std::size_t end = length;
  while (end < rest.size() && rest[end] == ' ') ++end;
  LinePos += end;
  return true;
}

// Takes `word` and the blanks after it when the rest begins with it.
// An empty word always matches and removes nothing.
inline bool TakeWord(std::string_view word) {
  if (word.empty()) return true;
  if (RestIsEmpty() || RestChar(0) != word[0]) return false;
  return TakeMatchedWord(word.size() > kWordCapacity ? word.substr(0, kWordCapacity) : word);
}
// TakeWord of `first`, else of `second`.
inline bool TakeEither(std::string_view first, std::string_view second) {
  return TakeWord(first) || TakeWord(second);
}
// Whether one of the non-empty words begins with the first character of
// the rest: when none does, TakePhrase takes nothing.
inline bool PhraseMayStart(std::string_view word1, std::string_view word2, std::string_view word3) {
  if (RestIsEmpty()) return false;
  const char first = RestChar(0);
  return (!word1.empty() && word1[0] == first) || (!word2.empty() && word2[0] == first) ||
         (!word3.empty() && word3[0] == first);
}
// Up to three words in any order, three passes; true when every needed word
// was found. Found words stay taken even when the answer is false.
inline bool TakePhrase(std::string_view word1, std::string_view word2, std::string_view word3,
                       bool need1, bool need2, bool need3) {
  // An empty word is found at once and takes nothing.
  bool found1 = word1.empty(), found2 = word2.empty(), found3 = word3.empty();
  for (int pass = 0; pass < 3; ++pass) {
    const bool before1 = found1, before2 = found2, before3 = found3;
    if (!found1) found1 = TakeWord(word1);
    if (!found2) found2 = TakeWord(word2);
    if (!found3) found3 = TakeWord(word3);
    // A pass that finds nothing leaves the line as it was: so would the next.
    if (found1 == before1 && found2 == before2 && found3 == before3) break;
  }
  return (found1 || !need1) && (found2 || !need2) && (found3 || !need3);
}

// ":   Err:  <message>! Skipped." and a line end, then the rest of the line.
void ReportSkipped(const BoundedString<255>& message);
// When set, ReportSkipped passes each message on after printing it: the
// statement count of --check and the editor diagnostics watch through it.
extern void (*StatementSkipped)(std::string_view message);
