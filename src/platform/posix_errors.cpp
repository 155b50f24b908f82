/*
 * Sorts errno values into a few failure codes with a single switch, where unlisted values fall
 * through to 57.
 */
#include "platform/posix_errors.hpp"

#include <cerrno>

namespace velkor {

int failureCodeForErrno(int error) {
    switch (error) {
        case 0:
            return 0;
        case ENOENT:
            return 53;
        case ENOTDIR:
        case ELOOP:
            return 76;
        case ENAMETOOLONG:
            return 64;
        case EROFS:
        case EBUSY:
        // On Linux EWOULDBLOCK is the same number, so a lock refused without waiting also gives
        // 70.
        case EAGAIN:
            return 70;
        case EACCES:
        case EPERM:
        case EISDIR:
        // Opening a FIFO write-only with O_NONBLOCK gives this when nobody reads it.
        case ENXIO:
        case ETXTBSY:
            return 75;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 61;
        case EMFILE:
        case ENFILE:
            return 67;
        case EBADF:
            return 54;
        default:
            return 57;
    }
}

}  // namespace velkor
