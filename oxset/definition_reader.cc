#include "oxset/definition_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/console.h"
#include "common/dos_file.h"
#include "common/runtime_error.h"
#include "oxset/def_statement.h"
#include "oxset/line_scanner.h"
#include "oxset/set_statement.h"

TextFile DefinitionFile;
BoundedString<255> DefFileName;
std::uint16_t LineNumber = 1;

namespace {

// The progress text "\r", the file name, "(", the line number in 5 columns,
// ")   ". The part before the number is set up once per compile.
char progressText[1 + 255 + 1 + 5 + 4];
std::size_t progressNumberAt = 0;

void PrepareProgress() {
  std::size_t length = 0;
  progressText[length++] = '\r';
  std::memcpy(progressText + length, DefFileName.View().data(), DefFileName.Length());
  length += DefFileName.Length();
  progressText[length++] = '(';
  progressNumberAt = length;
  std::memcpy(progressText + length + 5, ")   ", 4);
}

bool ProgressIsPrepared() {
  return progressNumberAt == DefFileName.Length() + 2 &&
         DefFileName.View() == std::string_view(progressText + 1, DefFileName.Length());
}

void WriteProgress() {
  char* digits = progressText + progressNumberAt;
  std::memset(digits, ' ', 5);
  unsigned number = LineNumber;
  std::size_t at = 5;
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  ConsoleWrite(std::string_view(progressText, progressNumberAt + 5 + 4));
}

// What every character outside quotes becomes.
constexpr std::array<char, 256> UpperCaseTable() {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return table;
}
constexpr std::array<char, 256> kUpperCase = UpperCaseTable();

// The characters that change the state outside quotes: the quotes and ';'.
constexpr std::array<bool, 256> StateCharTable() {
  std::array<bool, 256> table{};
  table['"'] = table['\''] = table[static_cast<unsigned char>(kCommentChar)] = true;
  return table;
}
constexpr std::array<bool, 256> kChangesState = StateCharTable();

// CurrentLine := the normal form of `raw`, the characters a line may use, in
// one pass: the blanks at the front passed over; outside quotes the letters
// a-z upper-cased and a ';' ending the line; a quoted part as it stands, up
// to its closing quote or the end; then the blanks at the end trimmed unless
// a comment cut the line (the blanks before a ';' stay).
void SetNormalLine(std::string_view raw) {
  char text[BoundedString<255>::kCapacity];
  const char* at = raw.data();
  const char* const end = at + std::min(raw.size(), sizeof text);
  while (at < end && *at == ' ') ++at;
  char* out = text;
  bool comment = false;
  while (at < end) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (!kChangesState[c]) {
      *out++ = kUpperCase[c];
      ++at;
      continue;
    }
    if (c == kCommentChar) {
      comment = true;
      break;
    }
    const void* closing = std::memchr(at + 1, c, static_cast<std::size_t>(end - at - 1));
    const char* stop = closing != nullptr ? static_cast<const char*>(closing) + 1 : end;
    std::memcpy(out, at, static_cast<std::size_t>(stop - at));
    out += stop - at;
    at = stop;
  }
  if (!comment) {
    while (out > text && out[-1] == ' ') --out;
  }
  SetCurrentLine(std::string_view(text, static_cast<std::size_t>(out - text)));
}

// Reads the rest of the current physical line into CurrentLine, normalised.
// A line mostly lies within the read buffer and is normalised where it
// stands; one that goes on in the next block is gathered first.
bool ReadNormalLine() {
  TextPiece piece;
  int error = 0;
  if (!NextLinePiece(DefinitionFile, piece, error)) {
    SetCurrentLine("");
    return IoSucceeded(error, "NextLine");
  }
  if (piece.endsLine) {
    // A line that starts with its comment, the most common one, is empty.
    if (piece.length > 0 && piece.at[0] == kCommentChar) {
      SetCurrentLine("");
    } else {
      SetNormalLine(std::string_view(piece.at, piece.length));
    }
    return true;
  }
  BoundedString<255> raw(std::string_view(piece.at, piece.length));
  while (NextLinePiece(DefinitionFile, piece, error)) {
    raw.Append(std::string_view(piece.at, piece.length));
    if (piece.endsLine) break;
  }
  if (!IoSucceeded(error, "NextLine")) return false;
  SetNormalLine(raw.View());
  return true;
}

}  // namespace

// CompileDefinitions -> { NextLine DispatchStatement }
bool CompileDefinitions() {
  LineNumber = 1;
  PrepareProgress();
  // A statement's diagnostic is checked with the next line's progress text,
  // or by the phases after the last line.
  while (NextLine()) {
    if (!DispatchStatement()) return false;
  }
  // NextLine ended: at the end of the file, or at a failure it reported.
  return RunTimeErrorCode() == 0;
}

bool NextLine() {
  if (!ProgressIsPrepared()) PrepareProgress();
  for (;;) {
    int error = 0;
    bool atEnd = TextEof(DefinitionFile, error);
    if (!IoSucceeded(error, "NextLine") || atEnd) return false;
    WriteProgress();
    if (!CheckConsole()) return false;
    ++LineNumber;
    if (!ReadNormalLine()) return false;
    if (!RestIsEmpty()) return true;
  }
}

void NormalizeLine() {
  const BoundedString<255> raw(RestOfLine());
  SetNormalLine(raw.View());
}

// Statement -> ("DEF " | "D ") DefStatement | ("SET " | "S ") SetStatement
bool DispatchStatement() {
  if (TakeEither("DEF ", "D ")) return ParseDefStatement();
  if (TakeEither("SET ", "S ")) {
    ParseSetStatement();
  } else {
    ReportSkipped("Undefined option!");
  }
  return true;
}
