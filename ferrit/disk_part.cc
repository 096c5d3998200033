#include "ferrit/disk_part.h"

#include <sys/stat.h>

#include <cstdint>

#include "ferrit/charset_choice.h"
#include "ferrit/drives/disk_drive.h"
#include "ferrit/format_detection.h"
#include "ferrit/image_open.h"
#include "ferrit/own_image.h"
#include "ferrit/screen/text_screen.h"
#include "ferrit/sector_viewer.h"
#include "ferrit/text/cp866_glyphs.h"
#include "ferrit/worker/stderr_capture.h"
#include "ferrit/worker/worker_drive.h"

namespace {

// The disk library runs in the disk worker, never in Ferrit itself.
constexpr WorkerBackEnd kDiskImageBackEnd = {OpenDiskImage, CloseDiskImage, DiskImageReadsFolder,
                                             DiskImageNeedsLibdsk};

// The worker's drive of the disk in drive B:, for as long as the program.
WorkerDrive* preparedDrive = nullptr;

bool noDisk = false;
// The size of the image file, for the check of a raw layout against it.
bool imageIsFile = false;
std::uint64_t imageBytes = 0;

// A raw layout named with --format that does not cover the file exactly:
// said after the detection's findings, as it explains what they found.
void ReportLayoutSize() {
  DriveLayout layout;
  InstalledDiskDrive().layout(Drive, layout);
  if (!imageIsFile || layout.recordedIds) return;
  std::uint64_t layoutBytes =
      std::uint64_t{layout.cylinders} * layout.heads * layout.sectors * layout.sectorBytes;
  if (layoutBytes == imageBytes) return;
  WriteText(std::string_view(Cp866("Размер файла " + std::to_string(imageBytes) +
                                   " байт, а формат занимает " + std::to_string(layoutBytes))));
  WriteLineEnd();
}

// The layout of a raw image read in Ferrit's process, for the map.
RawLayoutChoice rawLayout;
bool haveRawLayout = false;

}  // namespace

bool PrepareDrive(bool haveImage, const std::string& image, const std::string& formatName,
                  const std::string& pll, bool exporting, std::string& error) {
  // Started first, so that the worker writes libdsk's warnings to it too.
  StartStderrCapture();
  // The drive lives as long as the program: every end of it ends the worker.
  WorkerDrive* drive = nullptr;
  if (haveImage) {
    struct stat info;
    imageIsFile = stat(image.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    imageBytes = imageIsFile ? static_cast<std::uint64_t>(info.st_size) : 0;
    // ImageDisk and raw images are read here; the drive lives as long as
    // the program.
    InstalledDrive own{};
    switch (OpenOwnImage(image, formatName, exporting, own, rawLayout, haveRawLayout, error)) {
      case OwnImage::kOpened:
        if (!pll.empty()) {
          error = NoFluxPllText(image);
          return false;
        }
        InstallDiskDrive(*own.operations, own.self);
        return true;
      case OwnImage::kFailed:
        return false;
      case OwnImage::kForWorker:
        break;
    }
    // A layout of Ferrit's table is no libdsk geometry: for a disk that is
    // not a raw image, it names the layout of a raw export only.
    RawLayoutChoice named;
    const std::string geometry = NamedRawLayout(formatName, named) ? "" : formatName;
    SetWorkerPllSettings(pll);
    if (!OpenWorkerDrive(image, geometry, kDiskImageBackEnd, DiskWorkerSettings(image), drive,
                         error)) {
      return false;
    }
    InstallDiskDrive(kWorkerDrive, drive);
    preparedDrive = drive;
    return true;
  }
  // The host's second floppy drive, or an empty drive where there is none.
  struct stat info;
  std::string unused;
  if (stat(kHostFloppy, &info) == 0 &&
      OpenWorkerDrive(kHostFloppy, "", kDiskImageBackEnd, kDeviceSettings, drive, unused)) {
    InstallDiskDrive(kWorkerDrive, drive);
    preparedDrive = drive;
  } else {
    InstallEmptyDrive();
    noDisk = true;
  }
  return true;
}

bool DiskDriveFailed() {
  return !DiskWorkerFailure(preparedDrive).empty();
}

bool NoDiskToRead() {
  return noDisk;
}

bool PreparedRawLayout(RawLayoutChoice& layout) {
  if (haveRawLayout) layout = rawLayout;
  return haveRawLayout;
}

void RunDiskPart() {
  DetectFormat();
  ReportLayoutSize();
  if (CharsetAuto) ChooseCharsetOnScreen(LastSector);
  RunSectorViewer();
}
