// IBM track formats in bit cells: MFM (System/34) and FM (3740), the
// latter at its own cell rate or at double rate (each FM cell as two).
// Address marks are found by their missing-clock patterns: the ID address
// mark (IDAM, FE) before each sector's ID field, the data address mark
// (DAM, FB, or F8 for deleted data) before its data. The fields behind
// them are read byte by byte and checked by their CRCs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/cell_stream.h"

// One sector header as found in one revolution, with its data as read.
struct DecodedSector {
  SectorHeader header;
  std::vector<unsigned char> data;  // empty without a data field
  std::size_t revolution = 0;
  double position = 0;  // its ID mark, as a share of the revolution from its start
  std::size_t revolutionCells = 0;
  // The marks' cells per byte: 16 for MFM and FM, 32 for FM at double rate.
  std::uint8_t cellsPerByte = 16;
  bool mfm = true;  // found by MFM marks, else by FM ones
  // The ID field's first cell; where a data field was found, its first cell
  // and its mark's byte.
  std::size_t idCell = 0;
  std::size_t dataCell = 0;
  std::uint8_t dataMark = 0;
};

// Finds every sector header of the counted revolutions, in the order they
// come; `out` is replaced.
void DecodeSectors(const CellStream& cells, std::vector<DecodedSector>& out);

// The same for the marks found in cells [from, to) only (their fields may
// run on beyond). With `unclaimed`, the sectors of MFM data marks that no
// ID mark claimed go there (replacing what it held) where an ID field whose
// CRC holds lies before them behind a mark with a few cells misread.
void DecodeSectorsWithin(const CellStream& cells, std::size_t from, std::size_t to,
                         std::vector<DecodedSector>& out,
                         std::vector<DecodedSector>* unclaimed = nullptr);

// Reads `n` bytes of a field from cell `at`, `cellsPerByte` cells a byte.
void ReadFieldBytes(const CellStream& cells, std::size_t at, unsigned cellsPerByte,
                    unsigned char* out, std::size_t n);

// Whether the ID field of `sector` (the six bytes of `field`) passes its CRC.
bool IdCrcHolds(const DecodedSector& sector, const unsigned char* field);

// Reads the data field behind the ID field of `sector` into it, as the
// decoding does, with its state (kNoData where no data mark follows).
void ReadDataAfterId(const CellStream& cells, DecodedSector& sector);

// Whether the data field of `sector` (its header's bytes and then the two
// of its CRC, as `field` holds them) passes its CRC.
bool DataCrcHolds(const DecodedSector& sector, const unsigned char* field);
