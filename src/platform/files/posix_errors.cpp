#include "platform/files/posix_errors.hpp"

#include <cerrno>

namespace velkor {

FailureCode failureCodeForErrno(int error) {
    switch (error) {
        case 0:
            return FailureCode::none;
        case ENOENT:
            return FailureCode::fileNotFound;
        case ENOTDIR:
        case ELOOP:
            return FailureCode::pathNotFound;
        case ENAMETOOLONG:
            return FailureCode::badFileName;
        case EROFS:
        case EBUSY:
        case EAGAIN:
            return FailureCode::permissionDenied;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENXIO:
        case ETXTBSY:
            return FailureCode::pathFileAccessError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FailureCode::diskFull;
        case EMFILE:
        case ENFILE:
            return FailureCode::tooManyFiles;
        case EBADF:
            return FailureCode::badFileMode;
        case ENODEV:
            return FailureCode::deviceUnavailable;
        case ENOMEDIUM:  // a drive with no medium in it: not ready
            return FailureCode::diskNotReady;
        case EMEDIUMTYPE:  // a medium the drive cannot read
            return FailureCode::diskMediaError;
        default:
            return FailureCode::deviceIoError;
    }
}

}  // namespace velkor
