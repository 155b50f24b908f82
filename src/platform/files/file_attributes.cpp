#include "platform/files/file_attributes.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/host_files.hpp"
#include "platform/files/owner_names.hpp"
#include "platform/files/posix_errors.hpp"

namespace velkor {

namespace {

bool unsupported(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// The names of the extended attributes, one after another; empty where the file
// system has none. False with errno set when they cannot be read.
template <typename List>
bool attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::string buffer;
    while (true) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) {
            return unsupported(errno);
        }
        if (size == 0) {
            return true;  // the usual case: no attribute at all
        }
        buffer.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    for (std::size_t at = 0; at < buffer.size();) {
        const std::size_t end = buffer.find('\0', at);
        names.emplace_back(buffer.substr(at, end - at));
        at = end == std::string::npos ? buffer.size() : end + 1;
    }
    return true;
}

ssize_t valueOf(const AttributeSource& source, const std::string& name, char* value,
                std::size_t size) {
    return source.fd >= 0 ? ::fgetxattr(source.fd, name.c_str(), value, size)
                          : ::getxattr(source.path.c_str(), name.c_str(), value, size);
}

bool attributeValue(const AttributeSource& source, const std::string& name, std::string& value) {
    while (true) {
        const ssize_t size = valueOf(source, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = valueOf(source, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

FailureCode refused(std::string& detail, const std::string& what) {
    detail = what + ": " + std::strerror(errno);
    return lastError();
}

// An attribute the new file was given by its directory (a default access list) and the
// old file does not have goes, so the two end alike.
FailureCode dropAttributesNotCarried(int fd, const std::vector<std::string>& keep,
                                     FreshAttributes& fresh, std::string& detail) {
    if (fresh == FreshAttributes::none) {
        return FailureCode::none;
    }
    std::vector<std::string> own;
    if (!attributeNames([fd](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, own)) {
        return refused(detail, "cannot list the replacement's extended attributes");
    }
    if (own.empty()) {
        fresh = FreshAttributes::none;
    }
    for (const std::string& name : own) {
        if (std::find(keep.begin(), keep.end(), name) == keep.end() &&
            ::fremovexattr(fd, name.c_str()) != 0) {
            return refused(detail, "cannot remove the attribute " + name);
        }
    }
    return FailureCode::none;
}

FailureCode copyAttributes(int fd, const AttributeSource& source,
                           const std::vector<std::string>& names, std::string& detail) {
    for (const std::string& name : names) {
        std::string value;
        if (!attributeValue(source, name, value)) {
            return refused(detail, "cannot read the extended attribute " + name);
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return refused(detail, "cannot give the replacement the extended attribute " + name);
        }
    }
    return FailureCode::none;
}

// What a run may do about an owner it cannot give back: only the superuser may give a
// file away, and only a member of a group may give a file to it, so a run as the owner
// (with the group) can. The hint is for the refusal (EPERM) only.
std::string ownerRefusal(const struct stat& from, const struct stat& own, int error) {
    std::string text = "cannot give the replacement to its owner " + userText(from.st_uid) + ":" +
                       groupText(from.st_gid) + ": " + std::strerror(error);
    if (error != EPERM) {
        return text;
    }
    if (own.st_uid != from.st_uid) {
        return text + "; run velkor as that user: sudo -u " + sudoUserWord(from.st_uid) + " velkor";
    }
    return text + "; run velkor with that group: sudo -g " + sudoGroupWord(from.st_gid) + " velkor";
}

FailureCode carryOwnerAndMode(int fd, const struct stat& from, struct stat own, std::string& detail,
                              bool& metadataSet) {
    if (own.st_uid != from.st_uid || own.st_gid != from.st_gid) {
        metadataSet = true;
        if (::fchown(fd, from.st_uid, from.st_gid) != 0) {
            const int error = errno;
            detail = ownerRefusal(from, own, error);
            return failureCodeForErrno(error);
        }
        own.st_mode = static_cast<mode_t>(~from.st_mode);  // the owner can clear set-id bits
    }
    if ((own.st_mode & 07777) != (from.st_mode & 07777)) {
        metadataSet = true;
        if (::fchmod(fd, from.st_mode & 07777) != 0) {
            return refused(detail, "cannot give the replacement the mode of the file");
        }
    }
    return FailureCode::none;
}

}  // namespace

// The attributes are set last: an access list sets the group bits of the mode to its
// mask, which the old file's mode shows already.
FailureCode carryAttributes(int fd, const struct stat& own, const AttributeSource& source,
                            const struct stat& from, FreshAttributes& fresh, std::string& detail,
                            bool& metadataSet) {
    std::vector<std::string> names;
    const auto list = [&source](char* b, std::size_t n) {
        return source.fd >= 0 ? ::flistxattr(source.fd, b, n)
                              : ::listxattr(source.path.c_str(), b, n);
    };
    if (!attributeNames(list, names)) {
        return refused(detail, "cannot list the extended attributes of the file");
    }
    if (const FailureCode code = dropAttributesNotCarried(fd, names, fresh, detail);
        code != FailureCode::none) {
        return code;
    }
    metadataSet = !names.empty();  // extended attributes too are kept only by fsync
    if (const FailureCode code = carryOwnerAndMode(fd, from, own, detail, metadataSet);
        code != FailureCode::none) {
        return code;
    }
    return copyAttributes(fd, source, names, detail);
}

bool writableByRun(int dirFd, const std::string& name, const struct stat& status, bool superuser) {
    if (superuser) {
        return (status.st_mode & 0222) != 0;
    }
    return ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace velkor
