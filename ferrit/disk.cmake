# Disk access, detection and viewer sources (paths relative to ferrit/).
set(FERRIT_DISK_SOURCES
  disk_part.cc
)
list(TRANSFORM FERRIT_DISK_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
