#include "platform/files/descriptor_flush.hpp"

#include <unistd.h>

#include <cerrno>

namespace velkor {

int flushDescriptor(int fd, bool withMetadata) {
    while ((withMetadata ? ::fsync(fd) : ::fdatasync(fd)) != 0) {
        if (errno == EINVAL || errno == EROFS) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace velkor
