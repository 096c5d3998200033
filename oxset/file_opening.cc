#include "oxset/file_opening.h"

#include "common/console.h"

BoundedString<255> ErrorText;

namespace {

void SetOpenError(const BoundedString<255>& name) {
  ErrorText = "Error in opening file:";
  ErrorText.Append(name.View());
}

}  // namespace

void CompleteFileName(BoundedString<255>& name, const BoundedString<6>& extension) {
  if (name.View().find('.') != std::string_view::npos) return;
  name.Append('.');
  name.Append(extension.View());
}

bool OpenTextFile(TextFile& file, BoundedString<255>& name, const BoundedString<6>& extension) {
  CompleteFileName(name, extension);
  if (OpenTextRead(file, name.View()) != 0) {
    SetOpenError(name);
    return false;
  }
  return true;
}

bool OpenByteFile(ByteFile& file, BoundedString<255>& name, const BoundedString<6>& extension,
                  char mode) {
  CompleteFileName(name, extension);
  if (mode >= 'a' && mode <= 'z') mode = static_cast<char>(mode - 32);
  int error =
      mode == 'W' ? CreateByteFile(file, name.View()) : OpenByteFileExisting(file, name.View());
  if (error != 0) {
    SetOpenError(name);
    return false;
  }
  return true;
}

bool NoMemory() {
  ConsoleWrite("Not Enought memory to load file(s)");
  ConsoleLineEnd();
  return false;
}

bool StopWithErrorText() {
  ConsoleLineEnd();
  ConsoleWrite(ErrorText.View());
  ConsoleLineEnd();
  return false;
}
