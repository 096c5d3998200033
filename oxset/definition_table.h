// The DefinitionTable: one record per accepted DEF statement, kept
// prefix-free, appended up to 4096 bytes.
//
// Record: n (1..5), n key codes, m (0..255), m body bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_string.h"

// Room for records; the table buffer has one byte more, always zero.
inline constexpr std::size_t kTableRoom = 4096;
inline constexpr std::size_t kTableBufferSize = kTableRoom + 1;
inline constexpr std::size_t kMaxSequenceKeys = 5;

// kTableBufferSize zeroed bytes from the heap, taken by the driver at
// start-up; the records stand in the first UsedLength.
extern unsigned char* DefinitionTable;
extern std::uint16_t UsedLength;

// The keys of the DEF statement being compiled, one character per key.
extern BoundedString<kMaxSequenceKeys> KeySequence;
// The compiled body of that statement.
extern BoundedString<255> DefinitionBody;

enum class SequenceStatus { New, AlreadyDefined, Unreachable };

// Compares KeySequence with the stored sequences; changes nothing.
SequenceStatus CheckSequence();
// Appends the record of KeySequence and DefinitionBody. When it does not
// fit: reports "Definition buffer full" and answers false, the stop of the
// run (status 0).
bool AppendDefinition();
// When set, AppendDefinition passes on the offset of each record it stores:
// the editor diagnostics keep the record's line beside the table.
extern void (*DefinitionStored)(std::size_t offset);
