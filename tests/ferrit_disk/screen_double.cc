/*
 * Stands in for the screen, mouse and yes/no prompt, so code that uses them runs from a script
 * without a terminal. Output is gathered as UTF-8 in Screen.transcript, while input comes from the
 * front of the queues in Screen. An input call that finds its queue empty throws ScriptEnded,
 * which ends loops that would otherwise wait forever. Only the cursor column is tracked; rows,
 * colours and pauses have no effect.
 */
#include "tests/ferrit_disk/screen_double.h"

#include "ferrit/disk_access.h"
#include "ferrit/koi_table.h"
#include "ferrit/mouse.h"
#include "ferrit/output_copy.h"
#include "ferrit/text_screen.h"
#include "ferrit/yes_no_prompt.h"

ScreenScript Screen;
BoundedString<66> KoiTable;
ByteFile OutputCopy;
std::uint16_t MousePresent = 1;
MouseStateRecord MouseState;

namespace {

constexpr int kWindowColumns = 79;
ScreenCell blankCell;

// Columns count from 1. A printable byte written at column 79 would give 80, so it wraps to 1; a
// line feed leaves the column alone, and backspace stops at 1.
void Advance(unsigned char byte) {
  if (byte == '\r') {
    Screen.column = 1;
  } else if (byte == '\n') {
  } else if (byte == 8) {
    if (Screen.column > 1) --Screen.column;
  } else if (++Screen.column > kWindowColumns) {
    Screen.column = 1;
  }
}

}  // namespace

// KoiTable, OutputCopy and MousePresent keep their values across this reset.
void ResetScreenScript() {
  Screen = ScreenScript{};
  MouseState = MouseStateRecord{};
}

std::string Utf8FromCp866(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    unsigned code = b;
    // For example, 0x8F becomes 0x41F, which is written below as the two bytes D0 9F.
    if (b >= 0x80 && b <= 0xAF) code = 0x410 + (b - 0x80);
    else if (b >= 0xE0 && b <= 0xEF) code = 0x440 + (b - 0xE0);
    else if (b == 0xF0) code = 0x401;
    else if (b == 0xF1) code = 0x451;
    else if (b >= 0x80) code = 0x2500 + b;  // box drawing: not needed exactly here
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

void LoadKoiTable() {
  KoiTable = Cp866Text("юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ").View();
}

void SetTextMode(int) {}
void SetWindow(int, int, int, int) { Screen.column = 1; }
void SetForeground(int) {}
void SetBackground(int) {}
void ClearWindow() {
  Screen.transcript += '\f';
  Screen.column = 1;
}
void MoveCursor(int column, int) { Screen.column = column; }
void WriteText(std::string_view text) {
  Screen.transcript += Utf8FromCp866(text);
  // Steps over the CP866 bytes, one per column; the UTF-8 text would count Cyrillic letters twice.
  for (char c : text) Advance(static_cast<unsigned char>(c));
}
void WriteText(unsigned char byte) {
  char c = static_cast<char>(byte);
  WriteText(std::string_view(&c, 1));
}
void WriteText(long number, int width) {
  std::string digits = std::to_string(number);
  // The test also keeps the unsigned subtraction from wrapping; a number wider than the field is
  // written whole.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  WriteText(std::string_view(digits));
}
void WriteLineEnd() { WriteText(std::string_view("\r\n")); }
void ReadTypedLine(std::string& line) {
  // Thrown before the caller's line is touched.
  if (Screen.typedLines.empty()) throw ScriptEnded{};
  line = Screen.typedLines.front();
  Screen.typedLines.pop_front();
  WriteText(std::string_view(line));
  WriteLineEnd();
}
void DropTypedAhead() {}
void Pause(int) {}
const ScreenCell& CellAt(int, int) { return blankCell; }
int CursorColumn() { return Screen.column; }
int CursorRow() { return 1; }
std::uint8_t CurrentAttribute() { return 0x7F; }

void ResetMouse() { MousePresent = 1; }
void ShowPointer() {}
void HidePointer() {}
void ReadMouse() {
  // Counted before the throw, so the call that ends the script is included.
  ++Screen.readMouseCalls;
  if (Screen.mouseButtons.empty()) throw ScriptEnded{};
  MouseState.buttons = static_cast<std::int16_t>(Screen.mouseButtons.front());
  Screen.mouseButtons.pop_front();
}

unsigned char AskYesNo(std::string_view firstLine, std::string_view secondLine) {
  // Recorded before the answer is fetched, so an unanswered question still shows up.
  Screen.questions.emplace_back(Utf8FromCp866(firstLine), Utf8FromCp866(secondLine));
  Screen.transcript += "<" + Utf8FromCp866(firstLine) + "|" + Utf8FromCp866(secondLine) + ">";
  if (Screen.answers.empty()) throw ScriptEnded{};
  unsigned char answer = Screen.answers.front();
  Screen.answers.pop_front();
  return answer;
}
