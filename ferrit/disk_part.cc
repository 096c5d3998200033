#include "ferrit/disk_part.h"

#include "ferrit/format_detection.h"
#include "ferrit/libdsk_drive.h"
#include "ferrit/sector_viewer.h"
#include "ferrit/stderr_capture.h"

bool PrepareDrive(bool haveImage, const std::string& image, const std::string& formatName,
                  std::string& error) {
  if (haveImage) {
    if (!OpenLibdskDrive(image, formatName, error)) return false;
  } else {
    OpenHostFloppyDrive();
  }
  StartStderrCapture();
  return true;
}

void RunDiskPart() {
  // Numbers left over from the last disk's lines belong to that disk.
  DropPendingNumbers();
  DetectFormat();
  RunSectorViewer();
}
