#include "oxset/definition_reader.h"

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
// The line number the progress text shows; the next line's number mostly
// needs its last digit raised only.
unsigned progressShown = 0x10000;  // none yet

void PrepareProgress() {
  std::size_t length = 0;
  progressText[length++] = '\r';
  std::memcpy(progressText + length, DefFileName.View().data(), DefFileName.Length());
  length += DefFileName.Length();
  progressText[length++] = '(';
  progressNumberAt = length;
  std::memcpy(progressText + length + 5, ")   ", 4);
  progressShown = 0x10000;
}

bool ProgressIsPrepared() {
  return progressNumberAt == DefFileName.Length() + 2 &&
         DefFileName.View() == std::string_view(progressText + 1, DefFileName.Length());
}

void SetProgressNumber(unsigned number) {
  char* digits = progressText + progressNumberAt;
  std::memset(digits, ' ', 5);
  progressShown = number;
  std::size_t at = 5;
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
}

void WriteProgress() {
  if (LineNumber == progressShown + 1) {
    char* digit = progressText + progressNumberAt + 4;
    while (*digit == '9') *digit-- = '0';
    *digit = *digit == ' ' ? '1' : static_cast<char>(*digit + 1);
    progressShown = LineNumber;
  } else {
    SetProgressNumber(LineNumber);
  }
  ConsoleWrite(std::string_view(progressText, progressNumberAt + 5 + 4));
}

// Whether the rest of the line is blanks, or blanks and a ';' comment.
bool IsBlankOrComment() {
  std::size_t at = LinePos;
  const std::size_t end = CurrentLine.Length();
  while (at < end && CurrentLine[at] == ' ') ++at;
  return at == end || CurrentLine[at] == kCommentChar;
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
    if (!IoSucceeded(ReadTextLine(DefinitionFile, CurrentLine), "NextLine")) return false;
    LinePos = 0;
    // A blank line or a comment line normalises to nothing.
    if (IsBlankOrComment()) continue;
    NormalizeLine();
    if (!RestIsEmpty()) return true;
  }
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// A high bit set for a zero byte of x (and maybe for bytes above one).
std::uint64_t ZeroBytes(std::uint64_t x) {
  return (x - kEveryByte) & ~x & kHighBits;
}

// Not zero when one of the eight characters is `c`.
std::uint64_t Matches(std::uint64_t chars, char c) {
  return ZeroBytes(chars ^ (kEveryByte * static_cast<unsigned char>(c)));
}

// Eight characters at once: every byte 'a'..'z' loses 32. A byte's high bit
// is set by the additions when its low seven bits are >= 'a', resp. > 'z';
// bytes of 128 and up stay as they are.
std::uint64_t UpperCaseEight(std::uint64_t chars) {
  const std::uint64_t low = chars & ~kHighBits;
  const std::uint64_t fromA = low + kEveryByte * (0x80 - 'a');
  const std::uint64_t pastZ = low + kEveryByte * (0x80 - 'z' - 1);
  const std::uint64_t lower = fromA & ~pastZ & ~chars & kHighBits;
  return chars - (lower >> 2);  // 0x80 >> 2 is 32
}

// Upper-cases text[at, end) up to the first quote or ';'; answers where that
// stands, or end. Eight characters at a time while none of them is special.
std::size_t UpperCaseToQuoteOrComment(char* text, std::size_t at, std::size_t end) {
  for (; at + 8 <= end; at += 8) {
    std::uint64_t chars;
    std::memcpy(&chars, text + at, 8);
    if ((Matches(chars, kCommentChar) | Matches(chars, '"') | Matches(chars, '\'')) != 0) break;
    chars = UpperCaseEight(chars);
    std::memcpy(text + at, &chars, 8);
  }
  for (; at < end; ++at) {
    const char c = text[at];
    if (c == kCommentChar || IsQuoteChar(c)) return at;
    if (c >= 'a' && c <= 'z') text[at] = static_cast<char>(c - 32);
  }
  return end;
}

}  // namespace

void NormalizeLine() {
  char* text = &CurrentLine[0];
  std::size_t first = LinePos;
  std::size_t end = CurrentLine.Length();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;

  // Outside quotes: letters up, and the first ';' cuts the line there.
  std::size_t at = first;
  while (at < end) {
    const std::size_t special = UpperCaseToQuoteOrComment(text, at, end);
    if (special == end) break;
    if (text[special] == kCommentChar) {
      end = special;  // nothing after it is kept
      break;
    }
    // A quoted part stays as it is, up to its closing quote or the end.
    const void* closing = std::memchr(text + special + 1, text[special], end - special - 1);
    if (closing == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(closing) - text) + 1;
  }
  CurrentLine.Truncate(end);
  LinePos = first;  // the blanks in front are passed over, not moved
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
