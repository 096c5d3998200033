#include "oxset/definition_table.h"

#include <algorithm>
#include <cstring>

#include "common/program_exit.h"
#include "oxset/definition_reader.h"
#include "oxset/program_driver.h"

BoundedString<kMaxSequenceKeys> KeySequence;
BoundedString<255> DefinitionBody;

SequenceStatus CheckSequence() {
  const unsigned char* table = DefinitionTable;
  const std::size_t used = UsedLength;
  const std::size_t keys = KeySequence.Length();
  unsigned char newKeys[kMaxSequenceKeys] = {};
  for (std::size_t i = 0; i < keys; ++i) newKeys[i] = KeySequence.ByteAt(i);

  std::size_t offset = 0;
  while (offset < used && table[offset] != 0) {
    const std::size_t storedKeys = table[offset];
    const unsigned char* stored = table + offset + 1;
    // Most records differ in their first key already.
    if (keys > 0 && stored[0] != newKeys[0]) {
      offset += storedKeys + stored[storedKeys] + 2;
      continue;
    }
    const std::size_t compared = std::min(keys, storedKeys);
    std::size_t same = 0;
    while (same < compared && stored[same] == newKeys[same]) ++same;
    if (same == compared) {
      return keys == storedKeys ? SequenceStatus::AlreadyDefined : SequenceStatus::Unreachable;
    }
    offset += storedKeys + stored[storedKeys] + 2;  // count, keys, body length, body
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
