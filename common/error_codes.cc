#include "common/error_codes.h"

#include <cerrno>
#include <iterator>

namespace {

struct ErrnoMapping {
  int hostError;
  int dosError;
};

// Host errors and the DOS error numbers that stand for them.
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, kDosFileNotFound},       {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound}, {ELOOP, kDosPathNotFound},
    {EMFILE, kDosTooManyOpenFiles},   {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},       {EPERM, kDosAccessDenied},
    {EROFS, kDosAccessDenied},        {EISDIR, kDosAccessDenied},
    {EEXIST, kDosAccessDenied},       {EBADF, kDosInvalidHandle},
    {ENOMEM, kDosNotEnoughMemory},    {EINVAL, kDosInvalidAccess},
    {ENODEV, kDosInvalidDrive},       {ENXIO, kDosDriveNotReady},
    {ENOMEDIUM, kDosDriveNotReady},   {ESPIPE, kDosSeekError},
    {EIO, kDosGeneralFailure},        {ETXTBSY, kDosSharingViolation},
    {EBUSY, kDosSharingViolation},    {ENOSPC, kDosDiskFull},
    {EDQUOT, kDosDiskFull},           {EFBIG, kDosDiskFull},
};
static_assert(std::size(kErrnoTable) == 24);

}  // namespace

int DosErrorFromErrno(int hostError) {
  for (const ErrnoMapping& mapping : kErrnoTable) {
    if (mapping.hostError == hostError) return mapping.dosError;
  }
  return kDosGeneralFailure;
}
