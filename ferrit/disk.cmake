# Disk access, detection and viewer sources (paths relative to ferrit/).
set(FERRIT_DISK_SOURCES
  disk_access.cc
  disk_part.cc
  format_detection.cc
  libdsk_drive.cc
  sector_viewer.cc
  stderr_capture.cc
)
list(TRANSFORM FERRIT_DISK_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ferrit/)
