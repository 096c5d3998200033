#include "oxset/definition_table.h"

#include <algorithm>
#include <cstring>

#include "common/program_exit.h"
#include "oxset/definition_reader.h"
#include "oxset/program_driver.h"

BoundedString<kMaxSequenceKeys> KeySequence;
BoundedString<255> DefinitionBody;

SequenceStatus CheckSequence() {
  const std::size_t keys = KeySequence.Length();
  std::size_t offset = 0;
  while (offset < UsedLength && DefinitionTable[offset] != 0) {
    const std::size_t storedKeys = DefinitionTable[offset];
    const unsigned char* stored = DefinitionTable + offset + 1;
    const std::size_t compared = std::min(keys, storedKeys);
    if (std::memcmp(stored, KeySequence.View().data(), compared) == 0) {
      return keys == storedKeys ? SequenceStatus::AlreadyDefined : SequenceStatus::Unreachable;
    }
    const std::size_t bodyLength = DefinitionTable[offset + 1 + storedKeys];
    offset += storedKeys + bodyLength + 2;
  }
  return SequenceStatus::New;
}

void AppendDefinition() {
  const std::size_t keys = KeySequence.Length();
  const std::size_t bodyLength = DefinitionBody.Length();
  if (UsedLength + keys + bodyLength + 2 > kTableRoom) {
    ReportSkipped("Definition buffer full");
    ExitProgram(0);
  }
  unsigned char* record = DefinitionTable + UsedLength;
  record[0] = static_cast<unsigned char>(keys);
  std::memcpy(record + 1, KeySequence.View().data(), keys);
  record[keys + 1] = static_cast<unsigned char>(bodyLength);
  std::memcpy(record + keys + 2, DefinitionBody.View().data(), bodyLength);
  UsedLength = static_cast<std::uint16_t>(UsedLength + keys + bodyLength + 2);
}
