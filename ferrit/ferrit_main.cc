// Ferrit's entry point: the command line is read and the drive is named
// before the screen is taken; then the program runs to its end, or prints
// the disk's sector map (or the list of character sets), or writes the disk
// out, without taking the screen.
#include <cstdio>
#include <string>

#include "common/program_exit.h"
#include "ferrit/charset/charset.h"
#include "ferrit/charset_choice.h"
#include "ferrit/command_line.h"
#include "ferrit/disk_export.h"
#include "ferrit/disk_part.h"
#include "ferrit/flux_histogram_report.h"
#include "ferrit/program_driver.h"
#include "ferrit/screen/terminal.h"
#include "ferrit/sector_map.h"
#include "ferrit/sector_viewer.h"
#include "ferrit/worker/worker_drive.h"

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ReadCommandLine(argc, argv, line, error)) {
    std::fprintf(stderr, "ferrit: %s\n%.*s", error.c_str(), static_cast<int>(kUsageText.size()),
                 kUsageText.data());
    ExitProgram(2);
  }
  if (line.help || line.version) {
    std::string_view text = line.help ? kUsageText : kVersionText;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    ExitProgram(0);
  }
  ViewerOptions.hexView = line.hex;
  ViewerOptions.repeatRate = line.pageRate;
  SetMouseReporting(!line.keyboard);
  if (line.charsetList) {
    std::string list = CharsetListText();
    std::fwrite(list.data(), 1, list.size(), stdout);
    std::fflush(stdout);
    ExitProgram(0);
  }
  SectorCharset = line.charset;
  CharsetAuto = line.charsetAuto;
  CopyInUtf8 = line.copyUtf8;
  if (line.histogram) {
    ExitProgram(RunFluxHistogram(line.image, line.histogramTrack, line.histogramHead, line.json));
  }
  AllowUnconfinedWorkers(line.unconfined);
  if (!PrepareDrive(line.haveImage, line.image, line.formatName, line.pll, !line.exportTo.empty(),
                    error)) {
    std::fprintf(stderr, "ferrit: %s\n", error.c_str());
    ExitProgram(2);
  }
  if (!line.exportTo.empty()) ExitProgram(RunExport(line.exportTo, line.formatName, line.image));
  if (line.map) {
    RawLayoutChoice rawLayout;
    const bool raw = PreparedRawLayout(rawLayout);
    // A map that the worker's failure cut short is no map of the disk: the
    // end tells the failure in one line, after what the map printed.
    int status = RunSectorMap(line.image, line.json, line.charsetAuto, raw ? &rawLayout : nullptr);
    ExitProgram(status == 0 && DiskDriveFailed() ? 2 : status);
  }
  RunFerrit();
}
