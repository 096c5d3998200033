// The error codes the programs answer with and report: DOS error numbers,
// which the host's errors map to, and the codes of the run-time checks.
#pragma once

// DOS error numbers.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosNotEnoughMemory = 8;
inline constexpr int kDosInvalidAccess = 12;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosWriteProtected = 19;
inline constexpr int kDosDriveNotReady = 21;
inline constexpr int kDosSeekError = 25;
inline constexpr int kDosWriteFault = 29;
inline constexpr int kDosReadFault = 30;
inline constexpr int kDosGeneralFailure = 31;
inline constexpr int kDosSharingViolation = 32;
inline constexpr int kDosDiskFull = 39;

// Run-time error codes besides the DOS error numbers.
inline constexpr int kErrorReadPastEnd = 100;    // a read delivered fewer bytes than asked
inline constexpr int kErrorDiskWrite = 101;      // a write stored fewer bytes than asked
inline constexpr int kErrorFileNotOpen = 103;    // write to a file that is not open
inline constexpr int kErrorInvalidNumber = 106;  // a typed number is not a number
inline constexpr int kErrorHeapOverflow = 203;   // no memory

// The DOS error number for a host errno value. Unknown values give 31
// (general failure).
int DosErrorFromErrno(int hostError);
