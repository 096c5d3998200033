#include "oxset/environment_block.h"

#include <cstring>
#include <string>

#include "common/console.h"
#include "common/runtime_error.h"

EnvironmentRecord EnvironmentBlock;

namespace {

constexpr std::uint8_t kNoTabStop = 255;
constexpr std::uint8_t kEnterKey = 192;

std::string TruthText(std::uint8_t value) {
  return value == 255 ? "TRUE" : "FALSE";
}

}  // namespace

void SetEnvironmentDefaults() {
  EnvironmentBlock.InsMode = 255;
  EnvironmentBlock.MakeBackup = 0;
  EnvironmentBlock.Margins[0] = 1;
  EnvironmentBlock.Margins[1] = 66;
  EnvironmentBlock.Margins[2] = 5;
  EnvironmentBlock.ConfirmChar = kEnterKey;
  std::memset(EnvironmentBlock.DfltExt, ' ', kExtLength);
  EnvironmentBlock.Tabs[0] = 1;
  for (std::size_t i = 1; i < kTabCount; ++i)
    EnvironmentBlock.Tabs[i] = static_cast<std::uint8_t>(8 * i);
}

void ConvertEnvironment() {
  for (std::uint8_t& margin : EnvironmentBlock.Margins)
    margin = static_cast<std::uint8_t>(margin - 1);
  for (std::size_t i = 0; i + 1 < kTabCount; ++i) {
    if (EnvironmentBlock.Tabs[i] != kNoTabStop) --EnvironmentBlock.Tabs[i];
  }
  EnvironmentBlock.Tabs[kTabCount - 1] = kNoTabStop;
}

bool ListEnvironment() {
  ConvertEnvironment();
  std::string text = "\r\n---- Environment configuration : ----\r\n";
  text += "InsMode    = " + TruthText(EnvironmentBlock.InsMode) + "\r\n";
  text += "MakeBackup = " + TruthText(EnvironmentBlock.MakeBackup) + "\r\n";
  text += "ConfirmChar= #" + std::to_string(EnvironmentBlock.ConfirmChar) + "\r\n";
  text += "DfltExt    = ";
  text.append(EnvironmentBlock.DfltExt, kExtLength);
  text += "\r\nMargins    = ";
  for (std::uint8_t margin : EnvironmentBlock.Margins) {
    text += FormatNumber(static_cast<std::uint8_t>(margin + 1), 5);
  }
  text += "\r\nTabs =\r\n";
  for (std::uint8_t tab : EnvironmentBlock.Tabs) {
    if (tab != kNoTabStop) text += FormatNumber(tab + 1, 5);
  }
  text += "\r\n";
  ConsoleWrite(text);
  return CheckConsole();
}
