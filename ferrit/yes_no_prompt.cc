#include "ferrit/yes_no_prompt.h"

#include "ferrit/cp866_glyphs.h"
#include "ferrit/mouse.h"
#include "ferrit/text_screen.h"

namespace {

constexpr int kNoAnswer = 2;
// The answers' cells in ReadMouse terms (0-based, whole screen): the words
// are written on window row 8, and the window starts at screen row 12.
constexpr int kAnswerRow = 18;

}  // namespace

unsigned char AskYesNo(std::string_view firstLine, std::string_view secondLine) {
  SetForeground(7);
  SetBackground(14);
  MoveCursor(40 - static_cast<int>(firstLine.size() / 2), 6);
  WriteText(firstLine);
  MoveCursor(40 - static_cast<int>(secondLine.size() / 2), 7);
  WriteText(secondLine);
  MoveCursor(31, 8);
  WriteText(Cp866Text("Да             Нет").View());

  int choice = kNoAnswer;
  ShowPointer();
  do {
    ReadMouse();
    if (MouseState.row == kAnswerRow && (MouseState.column == 30 || MouseState.column == 31))
      choice = 1;
    if (MouseState.row == kAnswerRow && MouseState.column > 44 && MouseState.column < 48)
      choice = 0;
  } while (!(MouseState.buttons == 1 && choice != kNoAnswer));
  HidePointer();
  SetForeground(15);
  SetBackground(7);
  return static_cast<unsigned char>(choice);
}
