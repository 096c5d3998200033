#include "oxset/definition_table.h"

#include <algorithm>
#include <cstring>

#include "oxset/line_scanner.h"

unsigned char* DefinitionTable = nullptr;
std::uint16_t UsedLength = 0;
BoundedString<kMaxSequenceKeys> KeySequence;
BoundedString<255> DefinitionBody;
void (*DefinitionStored)(std::size_t offset) = nullptr;

namespace {

// Where each stored record starts, and for every first key a chain of the
// records that begin with it, in table order, so that a check looks only at
// the records that share the new sequence's first key. The index
// follows AppendDefinition; it is built afresh from the table whenever the
// table or its length is not the one it was made for.
constexpr std::size_t kMaxRecords = kTableRoom / 3 + 1;  // a record has 3 bytes at least
constexpr std::uint16_t kNoRecord = 0xFFFF;
static_assert(kMaxRecords < kNoRecord);
std::uint16_t recordOffsets[kMaxRecords];
std::uint16_t nextWithFirstKey[kMaxRecords];  // kNoRecord ends a chain
std::uint16_t firstWithKey[256];
std::uint16_t lastWithKey[256];
std::size_t recordCount = 0;
const unsigned char* indexedTable = nullptr;
std::size_t indexedLength = 0;
std::size_t indexEnd = 0;  // where the walk over the records stopped

std::size_t RecordLength(const unsigned char* record) {
  return record[0] + record[record[0] + 1] + 2u;  // count, keys, body length, body
}

// Puts the record at `offset` at the end of the index.
void IndexRecord(std::size_t offset) {
  const std::uint16_t record = static_cast<std::uint16_t>(recordCount++);
  const unsigned char firstKey = DefinitionTable[offset + 1];
  recordOffsets[record] = static_cast<std::uint16_t>(offset);
  nextWithFirstKey[record] = kNoRecord;
  if (firstWithKey[firstKey] == kNoRecord) {
    firstWithKey[firstKey] = record;
  } else {
    nextWithFirstKey[lastWithKey[firstKey]] = record;
  }
  lastWithKey[firstKey] = record;
}

// The records the table holds: up to UsedLength or a record of no keys.
void IndexTable() {
  const std::size_t used = std::min<std::size_t>(UsedLength, kTableRoom);
  recordCount = 0;
  std::fill(std::begin(firstWithKey), std::end(firstWithKey), kNoRecord);
  std::size_t offset = 0;
  while (offset < used && DefinitionTable[offset] != 0) {
    IndexRecord(offset);
    offset += RecordLength(DefinitionTable + offset);
  }
  indexEnd = offset;
  indexedTable = DefinitionTable;
  indexedLength = UsedLength;
}

void KeepIndexCurrent() {
  if (indexedTable != DefinitionTable || indexedLength != UsedLength) IndexTable();
}

}  // namespace

SequenceStatus CheckSequence() {
  KeepIndexCurrent();
  const std::size_t keys = KeySequence.Length();
  // No keys are a prefix of every stored sequence.
  if (keys == 0) return recordCount > 0 ? SequenceStatus::Unreachable : SequenceStatus::New;

  const unsigned char firstKey = KeySequence.ByteAt(0);
  for (std::uint16_t i = firstWithKey[firstKey]; i != kNoRecord; i = nextWithFirstKey[i]) {
    const unsigned char* record = DefinitionTable + recordOffsets[i];
    const std::size_t storedKeys = record[0];
    const std::size_t compared = std::min(keys, storedKeys);
    std::size_t same = 1;
    while (same < compared && record[1 + same] == KeySequence.ByteAt(same)) ++same;
    if (same == compared) {
      return keys == storedKeys ? SequenceStatus::AlreadyDefined : SequenceStatus::Unreachable;
    }
  }
  return SequenceStatus::New;
}

bool AppendDefinition() {
  const std::size_t keys = KeySequence.Length();
  const std::size_t bodyLength = DefinitionBody.Length();
  if (UsedLength + keys + bodyLength + 2 > kTableRoom) {
    ReportSkipped("Definition buffer full");
    return false;
  }
  unsigned char* record = DefinitionTable + UsedLength;
  record[0] = static_cast<unsigned char>(keys);
  std::memcpy(record + 1, KeySequence.View().data(), keys);
  record[keys + 1] = static_cast<unsigned char>(bodyLength);
  std::memcpy(record + keys + 2, DefinitionBody.View().data(), bodyLength);
  // A record that follows the indexed ones joins the index; anything else
  // has the index built afresh by the next check.
  const bool follows = indexedTable == DefinitionTable && indexedLength == UsedLength &&
                       indexEnd == UsedLength && keys > 0;
  const std::size_t offset = UsedLength;
  UsedLength = static_cast<std::uint16_t>(UsedLength + keys + bodyLength + 2);
  if (follows) {
    IndexRecord(indexEnd);
    indexedLength = UsedLength;
    indexEnd = UsedLength;
  }
  if (DefinitionStored != nullptr) DefinitionStored(offset);
  return true;
}
