#include "oxset/definition_reader.h"

#include <cstring>
#include <string>

#include "common/console.h"
#include "common/dos_file.h"
#include "common/runtime_error.h"
#include "oxset/def_statement.h"
#include "oxset/program_driver.h"
#include "oxset/set_statement.h"

BoundedString<255> CurrentLine;
std::uint16_t LineNumber = 1;

// CompileDefinitions -> { NextLine DispatchStatement }
void CompileDefinitions() {
  LineNumber = 1;
  while (NextLine()) DispatchStatement();
}

namespace {

// "\r", the file name, "(", the line number in 5 columns, ")   ".
void WriteProgress() {
  char text[1 + 255 + 1 + 5 + 4];
  std::size_t length = 0;
  text[length++] = '\r';
  std::memcpy(text + length, DefFileName.View().data(), DefFileName.Length());
  length += DefFileName.Length();
  text[length++] = '(';
  char digits[5] = {' ', ' ', ' ', ' ', ' '};
  unsigned number = LineNumber;
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::memcpy(text + length, digits, sizeof digits);
  length += sizeof digits;
  std::memcpy(text + length, ")   ", 4);
  length += 4;
  ConsoleWrite(std::string_view(text, length));
}

}  // namespace

bool NextLine() {
  for (;;) {
    int error = 0;
    bool atEnd = TextEof(DefinitionFile, error);
    CheckIo(error, "NextLine");
    if (atEnd) return false;
    WriteProgress();
    ++LineNumber;
    CheckIo(ReadTextLine(DefinitionFile, CurrentLine), "NextLine");
    NormalizeLine();
    if (!CurrentLine.Empty()) return true;
  }
}

void NormalizeLine() {
  char* text = &CurrentLine[0];
  std::size_t first = 0;
  std::size_t end = CurrentLine.Length();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;

  // Outside quotes: letters up, and the first ';' cuts the line there.
  char openingQuote = 0;  // 0 while outside quotes
  for (std::size_t i = first; i < end; ++i) {
    const char c = text[i];
    if (openingQuote != 0) {
      if (c == openingQuote) openingQuote = 0;
    } else if (IsQuoteChar(c)) {
      openingQuote = c;
    } else if (c >= 'a' && c <= 'z') {
      text[i] = static_cast<char>(c - 32);
    } else if (c == kCommentChar) {
      end = i;  // nothing after it is kept
      break;
    }
  }
  CurrentLine.Truncate(end);
  if (first > 0) CurrentLine.Erase(0, first);
}

// Statement -> ("DEF " | "D ") DefStatement | ("SET " | "S ") SetStatement
void DispatchStatement() {
  if (TakeEither("DEF ", "D ")) {
    ParseDefStatement();
  } else if (TakeEither("SET ", "S ")) {
    ParseSetStatement();
  } else {
    ReportSkipped("Undefined option!");
  }
}

void SkipBlanks() {
  std::size_t count = 0;
  while (count < CurrentLine.Length() && CurrentLine[count] == ' ') ++count;
  if (count > 0) CurrentLine.Erase(0, count);
}

bool TakeMatchedWord(std::string_view word) {
  const std::size_t length = word.size();
  const std::size_t lineLength = CurrentLine.Length();
  if (length > lineLength) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if (CurrentLine[i] != word[i]) return false;
  }
  // The word and the blanks after it go in one step.
  std::size_t end = length;
  while (end < lineLength && CurrentLine[end] == ' ') ++end;
  CurrentLine.Erase(0, end);
  return true;
}

bool TakeEither(std::string_view first, std::string_view second) {
  return TakeWord(first) || TakeWord(second);
}

bool TakePhrase(std::string_view word1, std::string_view word2, std::string_view word3,
                bool need1, bool need2, bool need3) {
  bool found1 = false, found2 = false, found3 = false;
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

void ReportSkipped(const BoundedString<255>& message) {
  std::string text = ":   Err:  ";
  text += message.View();
  text += "! Skipped.\r\n";
  text += CurrentLine.View();
  text += "\r\n";
  ConsoleWrite(text);
}
