#pragma once
// Flushing one open file to the disk, the one way every flush of the program is made:
// fsync when the file's metadata must go too (an owner or mode set, a directory), else
// fdatasync; again when a signal interrupts it. A file system that cannot flush at all
// (EINVAL, EROFS) has nothing to flush.

namespace velkor {

// 0, or the errno of the flush that failed.
int flushDescriptor(int fd, bool withMetadata);

}  // namespace velkor
