// Clock recovery for flux images: the cell rate of a track from the
// histogram of its flux intervals, and a phase-locked loop (PLL) that
// turns the intervals into bit cells while following the drive's speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ferrit/drives/flux/cell_stream.h"
#include "ferrit/drives/flux/pll_settings.h"

// The flux of one track side: the time between successive transitions, all
// revolutions one after another as the drive turned.
struct FluxTrack {
  std::vector<std::uint32_t> intervals;  // in ticks
  // The first interval of each revolution.
  std::vector<std::size_t> revolutionStarts;
  // Revolutions whose sectors count (see CellStream).
  std::size_t countedRevolutions = 0;
  double tickNanoseconds = 25.0;
};

// The cell period in ticks: half the shortest interval that the track has
// many of (the two-cell interval of MFM and of FM at double rate). False
// when the intervals show no floppy rate (an unformatted track, noise, a
// tick too coarse to tell cells apart).
bool EstimateCellPeriod(const FluxTrack& flux, double& period);

// The cell period in ticks near `guess` (a few per cent off at most), as
// the intervals near two, three and four cells of it give it; false when
// too few lie there.
bool RefineCellPeriod(const FluxTrack& flux, double guess, double& period);

// Turns the flux into cells, starting from `period` ticks a cell, with the
// loop settings `pll`; cells stop at kMaxTrackCells.
void RecoverCells(const FluxTrack& flux, double period, const PllSettings& pll, CellStream& out);

// The same, noting for each cell that holds a transition (in order) how
// far the transition lay from its cell's middle, in 1/256 of a cell (at
// most 127 either way; positive: late). One that leans far lay near the
// boundary to the next cell, and may as well have been read there.
void RecoverCellsWithLeans(const FluxTrack& flux, double period, const PllSettings& pll,
                           CellStream& out, std::vector<std::int8_t>& leans);

// The same without the PLL: each interval is taken on its own as the
// nearest whole number of cells of `period`. Several times quicker, and
// good on clean flux over a short stretch; a sector whose CRCs hold after
// it reads as well as after the PLL.
void QuantizeCells(const FluxTrack& flux, double period, CellStream& out);
