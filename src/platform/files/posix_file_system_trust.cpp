// What a run of PosixFileSystem that acts as root trusts: files and directories of root's
// that no one else can change, judged on the descriptors the run uses (root_trust.hpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/host_files.hpp"
#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"

namespace velkor {

OtherWriter PosixFileSystem::otherWriterOfDirectory(const std::string& hostDir) {
    if (!rootOnly_) {
        return {};
    }
    if (const auto known = checkedDirectories_.find(hostDir); known != checkedDirectories_.end()) {
        return known->second;
    }
    const int fd = directories_.of(hostDir);
    OtherWriter writer;
    if (fd < 0) {
        writer.kind = OtherWriter::Kind::undecided;
        writer.where = hostDir;
        writer.reason = std::string("it cannot be opened: ") + std::strerror(errno);
    } else {
        writer = otherWriterOfDirectoryAndParents(fd);
    }
    checkedDirectories_.emplace(hostDir, writer);
    return writer;
}

FsResult PosixFileSystem::refusedUnlessRoots(const std::string& dir, const std::string& path,
                                             int fd, const struct stat& status) {
    if (!rootOnly_) {
        return FailureCode::none;
    }
    if (const OtherWriter writer = otherWriterOfDirectory(dir); writer) {
        const std::string shown = writer.where.empty() ? dir : writer.where;
        return failed(FailureCode::pathFileAccessError, path,
                      "it lies in " + shown + ", which " + writerWords(writer));
    }
    if (OtherWriter writer = otherWriterOf(fd, status); writer) {
        return failed(FailureCode::pathFileAccessError, path, fileWriterWords(writer, path));
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::checkTrusted(FileHandle& file) {
    const int fd = descriptorOf(file);
    if (fd < 0) {
        return FailureCode::badFileNameOrNumber;
    }
    if (!rootOnly_) {
        return FailureCode::none;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    return refusedUnlessRoots(parentOf(file.hostPath()), file.hostPath(), fd, status);
}

OtherWriter PosixFileSystem::otherWriterOfFile(std::string_view dosPath) {
    if (!rootOnly_) {
        return {};
    }
    Location where;
    if (locateDirectory(dosPath, where) != FailureCode::none) {
        return {};  // a file that cannot be reached the run meets on its own
    }
    int fd = -1;
    if (openEntry(where, O_RDONLY, fd) != FailureCode::none || fd < 0) {
        return {};
    }
    OtherWriter writer = otherWriterOf(fd, opened_.status);
    ::close(fd);
    writer.where = where.path();
    return writer;
}

}  // namespace velkor
