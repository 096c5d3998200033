#include "oxset/definition_reader.h"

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

bool NextLine() {
  for (;;) {
    int error = 0;
    bool atEnd = TextEof(DefinitionFile, error);
    CheckIo(error, "NextLine");
    if (atEnd) return false;
    // The progress text: one write, so a console sees it at once and whole.
    std::string progress = "\r";
    progress += DefFileName.View();
    progress += '(';
    progress += FormatNumber(LineNumber, 5);
    progress += ")   ";
    ConsoleWrite(progress);
    ++LineNumber;
    CheckIo(ReadTextLine(DefinitionFile, CurrentLine), "NextLine");
    NormalizeLine();
    if (!CurrentLine.Empty()) return true;
  }
}

void NormalizeLine() {
  std::size_t first = 0;
  std::size_t end = CurrentLine.Length();
  while (first < end && CurrentLine[first] == ' ') ++first;
  while (end > first && CurrentLine[end - 1] == ' ') --end;
  if (first == end) {
    CurrentLine.Clear();
    return;
  }
  CurrentLine.Truncate(end);
  CurrentLine.Erase(0, first);

  bool inside = false;
  char openingQuote = 0;
  std::size_t commentAt = CurrentLine.Length();  // none recorded
  for (std::size_t i = 0; i < CurrentLine.Length(); ++i) {
    char c = CurrentLine[i];
    if (IsQuoteChar(c)) {
      if (!inside) {
        inside = true;
        openingQuote = c;
      } else if (c == openingQuote) {
        inside = false;
      }
    }
    if (!inside) {
      if (c >= 'a' && c <= 'z') CurrentLine[i] = static_cast<char>(c - 32);
      if (c == kCommentChar && commentAt == CurrentLine.Length()) commentAt = i;
    }
  }
  CurrentLine.Truncate(commentAt);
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
  CurrentLine.Erase(0, count);
}

bool TakeWord(const BoundedString<6>& word) {
  if (word.Empty()) return true;
  if (!CurrentLine.StartsWith(word.View())) return false;
  CurrentLine.Erase(0, word.Length());
  SkipBlanks();
  return true;
}

bool TakeEither(const BoundedString<6>& first, const BoundedString<6>& second) {
  return TakeWord(first) || TakeWord(second);
}

bool TakePhrase(const BoundedString<6>& word1, const BoundedString<6>& word2,
                const BoundedString<6>& word3, bool need1, bool need2, bool need3) {
  bool found1 = false, found2 = false, found3 = false;
  for (int pass = 0; pass < 3; ++pass) {
    if (!found1) found1 = TakeWord(word1);
    if (!found2) found2 = TakeWord(word2);
    if (!found3) found3 = TakeWord(word3);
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
