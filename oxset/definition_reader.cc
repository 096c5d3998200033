#include "oxset/definition_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// "00" to "99": the line number is written two digits at a time.
constexpr std::array<char, 200> DigitPairs() {
  std::array<char, 200> pairs{};
  for (std::size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = DigitPairs();

void WriteProgress() {
  // LineNumber has at most five digits: a leading digit and two pairs, then
  // the zeros in front blanked.
  char* digits = progressText + progressNumberAt;
  const unsigned number = LineNumber;
  const unsigned low = number % 10000;
  digits[0] = static_cast<char>('0' + number / 10000);
  std::memcpy(digits + 1, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(digits + 3, &kDigitPairs[2 * (low % 100)], 2);
  for (std::size_t at = 0; at < 4 && digits[at] == '0'; ++at) digits[at] = ' ';
  ConsoleWrite(std::string_view(progressText, progressNumberAt + 5 + 4));
}

// What the normal form makes of each character outside quotes: the
// character it becomes (a-z upper-cased), or 0 for those that end the plain
// copy: the quotes, ';', CR, and NUL itself, which stays as it is.
constexpr std::array<unsigned char, 256> OutsideQuotesTable() {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 1; c < table.size(); ++c) {
    table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  table['"'] = table['\''] = table[static_cast<unsigned char>(kCommentChar)] = table['\r'] = 0;
  return table;
}
constexpr std::array<unsigned char, 256> kOutsideQuotes = OutsideQuotesTable();

// Copies the plain characters at the front of `at` (at most `room`) to
// `out`, a-z upper-cased, and answers how many there were: a run of plain
// characters is most of a line. Sixteen at a time where there is a vector
// unit; each chunk is stored whole, so `out` must have room for `room`
// characters.
std::size_t CopyPlain(const char* at, std::size_t room, char* out) {
  std::size_t plain = 0;
#if defined(__SSE2__)
  const __m128i beforeA = _mm_set1_epi8('a' - 1);
  const __m128i afterZ = _mm_set1_epi8('z' + 1);
  const __m128i caseBit = _mm_set1_epi8(0x20);
  for (; plain + 16 <= room; plain += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plain));
    // Bytes of 128 and above are negative here, and so never lower case.
    const __m128i lower =
        _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeA), _mm_cmplt_epi8(chunk, afterZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + plain),
                     _mm_sub_epi8(chunk, _mm_and_si128(lower, caseBit)));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                  _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\''))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(kCommentChar)),
                                               _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))),
                                  _mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
    const int mask = _mm_movemask_epi8(stops);
    if (mask != 0)
      return plain + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (unsigned char normal;
       plain < room && (normal = kOutsideQuotes[static_cast<unsigned char>(at[plain])]) != 0;
       ++plain) {
    out[plain] = static_cast<char>(normal);
  }
  return plain;
}

// Where a pass of the normal form ended.
enum class RawEnd { Stop, LineEnd, Comment };

// Writes the normal form of the raw characters from `at` on at `out`, up to
// `stop`, or up to a ';' outside quotes, or (when `crEndsLine`) up to the
// line's CR: outside quotes a-z upper-cased, a quoted part as it stands up to
// its closing quote. Moves `at` and `out` past what it did. `out` never runs
// ahead of `at`, so a buffer as long as the raw text has room for CopyPlain.
template <bool crEndsLine>
RawEnd NormalizeRaw(const char*& at, const char* stop, char*& out) {
  while (at < stop) {
    const std::size_t room = static_cast<std::size_t>(stop - at);
    const std::size_t plain = CopyPlain(at, room, out);
    at += plain;
    out += plain;
    if (plain == room) break;
    const char c = *at;
    if (c == kCommentChar) return RawEnd::Comment;
    if (c == '\r' && crEndsLine) return RawEnd::LineEnd;
    *out++ = *at++;
    if (!IsQuoteChar(c)) continue;  // NUL, or a CR that is text
    while (at < stop && *at != c && !(crEndsLine && *at == '\r')) *out++ = *at++;
    if (at < stop && *at == c) *out++ = *at++;
  }
  return RawEnd::Stop;
}

// The blanks at the end go unless a comment cut the line (the blanks before
// a ';' stay).
char* TrimmedEnd(const char* start, char* out, RawEnd end) {
  if (end != RawEnd::Comment) {
    while (out > start && out[-1] == ' ') --out;
  }
  return out;
}

// CurrentLine := the normal form of `raw`, the characters a line may use, at
// most its first 255: the blanks at the front passed over, a-z upper-cased
// and a ';' ending the line outside quotes, a quoted part as it stands, the
// blanks at the end trimmed unless a comment cut the line.
void SetNormalLine(std::string_view raw) {
  char text[BoundedString<255>::kCapacity];
  const char* at = raw.data();
  const char* const stop = at + std::min(raw.size(), sizeof text);
  while (at < stop && *at == ' ') ++at;
  char* out = text;
  const RawEnd end = NormalizeRaw<false>(at, stop, out);
  out = TrimmedEnd(text, out, end);
  SetCurrentLine(std::string_view(text, static_cast<std::size_t>(out - text)));
}

// A line that goes on in the next block: gathered, then normalised.
bool ReadGatheredLine() {
  TextPiece piece;
  int error = 0;
  BoundedString<255> raw;
  while (NextLinePiece(DefinitionFile, piece, error)) {
    raw.Append(std::string_view(piece.at, piece.length));
    if (piece.endsLine) break;
  }
  if (!IoSucceeded(error, "NextLine")) return false;
  SetNormalLine(raw.View());
  return true;
}

// Reads the current physical line into CurrentLine, normalised, in one pass
// over the read buffer: the line's first 255 characters are normalised
// straight into CurrentLine up to its CR, a comment, the Ctrl-Z or the end
// of the block; then the line end is passed (and the rest of a long or
// commented line skipped). A line that goes on in the next block, short of
// its 255th character, is gathered instead. Called once TextEof has answered
// false.
bool ReadNormalLine() {
  const std::string_view buffered = BufferedText(DefinitionFile);
  const char* const start = buffered.data();
  const char* const available = start + buffered.size();  // the Ctrl-Z or the block's end
  const char* const stop = start + std::min(buffered.size(), BoundedString<255>::kCapacity);
  const char* at = start;
  while (at < stop && *at == ' ') ++at;
  char* const text = CurrentLine.Data();
  char* out = text;
  // A line that starts with its comment, the most common one, is empty.
  const RawEnd end =
      at < stop && *at == kCommentChar ? RawEnd::Comment : NormalizeRaw<true>(at, stop, out);
  const bool cut = end == RawEnd::Comment || stop - start == 255 || stop < available;
  if (end == RawEnd::LineEnd) {
    PassBufferedText(DefinitionFile, static_cast<std::size_t>(at - start) + 1, true);
  } else if (cut) {
    // A comment, or the 255th character: the rest of the line is passed over.
    const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(available - at));
    if (cr != nullptr) {
      PassBufferedText(DefinitionFile,
                       static_cast<std::size_t>(static_cast<const char*>(cr) - start) + 1, true);
    } else {
      PassBufferedText(DefinitionFile, buffered.size(), false);
      if (!IoSucceeded(SkipRestOfLine(DefinitionFile), "NextLine")) return false;
    }
  } else if (DefinitionFile.ctrlZAt < DefinitionFile.bufferEnd) {
    // The Ctrl-Z ends the line; it stays for TextEof.
    PassBufferedText(DefinitionFile, buffered.size(), false);
  } else {
    return ReadGatheredLine();
  }
  CurrentLine.SetLength(static_cast<std::size_t>(TrimmedEnd(text, out, end) - text));
  LinePos = 0;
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
