// The drive for flux images (SuperCard Pro "SCP", KryoFlux stream sets) and
// bitstream images (HxC "HFE", versions 1 and 3): the recorded tracks are
// decoded as a controller would read them (MFM and FM, the ID address mark (IDAM) and
// data address mark (DAM) of each sector, ID and data fields with their
// CRCs), one track at a time when it is first wanted. Each opened image is
// a drive of its own: the caller installs it with
// InstallDiskDrive(kFluxDrive, drive) and, once the empty drive is
// installed again, closes it.
//
// What the drive answers: the track and head select a recorded track; the
// sector number selects the first header on it with that number (whatever
// its cylinder and head bytes say) and a good ID. A sector that is not
// there answers 04h, an ID without a data field 02h, a data CRC error 10h
// with the data as read in the buffer. Data behind a deleted-data mark
// reads as good data; the track's header list shows it as deleted. Headers
// whose ID has a CRC error are listed but never read. A track or head
// beyond the image answers 04h to reads and verifies and lists no headers,
// as an unformatted track does. Of several revolutions, each sector is
// taken from the first that read it good.
//
// Tracks are decoded when first wanted; the last four stay decoded. A
// verify of a flux track not decoded yet first reads only the stretch of
// its first revolution (from the index) where that sector number was last
// seen (detection verifies one sector on track after track): good there is
// the answer, anything else is answered from the whole track.
#pragma once

#include <cstddef>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/clock_recovery.h"
#include "ferrit/drives/flux/image_source.h"

// One opened image with all the drive keeps of it: the image, the decoded
// tracks and where sectors were last seen.
struct FluxDrive;

// Opens the image at `path` and checks its header and track table. On
// failure `error` holds a short message, the file is closed and `out` is
// unchanged.
bool OpenFluxDrive(const std::string& path, FluxDrive*& out, std::string& error);

// The same on an image already open as `source`, which the drive then owns
// (it is closed with the drive, or at once on failure). `name` stands for
// the image in messages.
bool OpenFluxDriveOn(const ImageSource& source, const std::string& name, FluxDrive*& out,
                     std::string& error);

// Opens the KryoFlux stream set in the folder `path` (or in the folder of
// the track file `path`) into `out`. On failure `error` holds a short
// message and `out` is unchanged.
bool OpenKryoFluxDrive(const std::string& path, FluxDrive*& out, std::string& error);

// The loop settings the drive decodes its tracks with from now on (the
// decoder's defaults until set); tracks decoded before are decoded again.
void SetFluxDrivePll(FluxDrive& drive, const PllSettings& pll);

// The flux of one track side of the opened image, as its intervals: a
// capture's as recorded (its revolutions cut at the index), a bitstream's
// as the runs between its 1 cells (in sixteenths of a cell, the first round
// only).
// `present` is false where the image holds no such track. False, with
// `error` saying why, when the image can no longer be read.
bool ReadFluxDriveTrack(FluxDrive& drive, unsigned cylinder, unsigned head, FluxTrack& out,
                        bool& present, std::string& error);

// Closes the image and destroys the drive; null is let be. The drive must
// no longer be installed.
void CloseFluxDrive(FluxDrive* drive);

// The drive's operations; their record is a FluxDrive.
extern const DiskDrive kFluxDrive;
