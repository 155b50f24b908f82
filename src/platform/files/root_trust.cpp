#include "platform/files/root_trust.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files/owner_names.hpp"

namespace velkor {

namespace {

// The access ACL as the kernel keeps it (system.posix_acl_access): a 4-byte version,
// then 8-byte entries of a 2-byte tag, 2-byte permissions and a 4-byte id, little-endian.
constexpr const char* aclName = "system.posix_acl_access";
constexpr std::uint32_t aclVersion = 2;
constexpr std::size_t aclHeader = 4;
constexpr std::size_t aclEntry = 8;
constexpr std::uint16_t tagUser = 0x02;
constexpr std::uint16_t tagGroupObj = 0x04;
constexpr std::uint16_t tagGroup = 0x08;
constexpr std::uint16_t tagMask = 0x10;
constexpr std::uint16_t permWrite = 0x02;
// No path on Linux is deeper than this many directories (PATH_MAX / 2).
constexpr int maxDepth = 2048;

std::uint32_t littleEndian(const unsigned char* at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i > 0; --i) {
        value = (value << 8) | at[i - 1];
    }
    return value;
}

OtherWriter undecided(const std::string& where, const std::string& reason) {
    OtherWriter writer;
    writer.kind = OtherWriter::Kind::undecided;
    writer.where = where;
    writer.reason = reason;
    return writer;
}

OtherWriter userWriter(uid_t user, bool owner, bool byAcl) {
    OtherWriter writer;
    writer.kind = OtherWriter::Kind::user;
    writer.user = user;
    writer.owner = owner;
    writer.byAcl = byAcl;
    return writer;
}

OtherWriter groupWriter(gid_t group, bool byAcl) {
    OtherWriter writer;
    writer.kind = OtherWriter::Kind::group;
    writer.group = group;
    writer.byAcl = byAcl;
    return writer;
}

// The ACL's bytes: empty when the file has none (or its file system keeps none); false
// when it cannot be read. A descriptor opened only to look up names (O_PATH) is read
// through its /proc link.
bool aclBytes(int fd, std::vector<unsigned char>& bytes, std::string& reason) {
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = ::fgetxattr(fd, aclName, nullptr, 0);
        const bool throughProc = size < 0 && errno == EBADF;
        if (throughProc) {
            size = ::getxattr(viaProc.c_str(), aclName, nullptr, 0);
        }
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) {
                bytes.clear();
                return true;
            }
            reason = std::string("its ACL cannot be read: ") + std::strerror(errno);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t got = throughProc
                                ? ::getxattr(viaProc.c_str(), aclName, bytes.data(), bytes.size())
                                : ::fgetxattr(fd, aclName, bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            reason = std::string("its ACL cannot be read: ") + std::strerror(errno);
            return false;
        }
    }
    reason = "its ACL keeps changing";
    return false;
}

// An ACL entry that lets a user other than root, or a group other than root's, write,
// through the mask where there is one; the owning group's entry stands for the group bits.
OtherWriter aclWriter(const std::vector<unsigned char>& acl, bool& groupObjWrites) {
    bool maskWrites = true;
    for (std::size_t at = aclHeader; at + aclEntry <= acl.size(); at += aclEntry) {
        if (littleEndian(&acl[at], 2) == tagMask) {
            maskWrites = (littleEndian(&acl[at + 2], 2) & permWrite) != 0;
        }
    }
    groupObjWrites = false;
    for (std::size_t at = aclHeader; at + aclEntry <= acl.size(); at += aclEntry) {
        const std::uint32_t tag = littleEndian(&acl[at], 2);
        const bool writes = (littleEndian(&acl[at + 2], 2) & permWrite) != 0;
        const std::uint32_t id = littleEndian(&acl[at + 4], 4);
        if (tag == tagGroupObj) {
            groupObjWrites = writes && maskWrites;
        } else if (writes && maskWrites && tag == tagUser && id != 0) {
            return userWriter(static_cast<uid_t>(id), false, true);
        } else if (writes && maskWrites && tag == tagGroup && id != 0) {
            return groupWriter(static_cast<gid_t>(id), true);
        }
    }
    return {};
}

std::string runAs(uid_t user) {
    const std::string name = userText(user);
    return "run velkor as " + name + ": sudo -u " + sudoUserWord(user) +
           " velkor, or velkor --user=" + name;
}

}  // namespace

OtherWriter otherWriterOf(int fd, const struct stat& status) {
    if (status.st_uid != 0) {
        return userWriter(status.st_uid, true, false);
    }
    std::vector<unsigned char> acl;
    std::string reason;
    if (!aclBytes(fd, acl, reason)) {
        return undecided({}, reason);
    }
    bool groupWrites = (status.st_mode & S_IWGRP) != 0;
    if (!acl.empty()) {
        if (acl.size() < aclHeader || (acl.size() - aclHeader) % aclEntry != 0 ||
            littleEndian(acl.data(), 4) != aclVersion) {
            return undecided({}, "its ACL is of a form this program does not know");
        }
        if (OtherWriter writer = aclWriter(acl, groupWrites); writer) {
            return writer;
        }
    }
    if (groupWrites && status.st_gid != 0) {
        return groupWriter(status.st_gid, false);
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        OtherWriter writer;
        writer.kind = OtherWriter::Kind::everyone;
        return writer;
    }
    return {};
}

std::string hostPathOfDescriptor(int fd, const std::string& fallback) {
    std::vector<char> buffer(4096);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    return n <= 0 || static_cast<std::size_t>(n) >= buffer.size()
               ? fallback
               : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Each step up opens ".." of the handle in hand, so the directories looked at are those
// above the very directory the run uses, wherever it has been moved to meanwhile.
OtherWriter otherWriterOfDirectoryAndParents(int dirFd) {
    struct stat below {};
    if (::fstat(dirFd, &below) != 0) {
        return undecided(hostPathOfDescriptor(dirFd, {}), std::strerror(errno));
    }
    if (OtherWriter writer = otherWriterOf(dirFd, below); writer) {
        writer.where = hostPathOfDescriptor(dirFd, {});
        return writer;
    }
    int fd = ::openat(dirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; depth < maxDepth; ++depth) {
        struct stat above {};
        if (fd < 0 || ::fstat(fd, &above) != 0) {
            OtherWriter writer = undecided(
                hostPathOfDescriptor(dirFd, {}),
                std::string("a directory above it cannot be looked at: ") + std::strerror(errno));
            if (fd >= 0) {
                ::close(fd);
            }
            return writer;
        }
        if (above.st_dev == below.st_dev && above.st_ino == below.st_ino) {
            ::close(fd);
            return {};  // the root, whose ".." is itself
        }
        OtherWriter writer = otherWriterOf(fd, above);
        const bool stickyOverRoots = (above.st_mode & S_ISVTX) != 0 && below.st_uid == 0 &&
                                     writer.kind != OtherWriter::Kind::undecided;
        if (writer && !(stickyOverRoots && !writer.owner)) {
            writer.where = hostPathOfDescriptor(fd, {});
            ::close(fd);
            return writer;
        }
        below = above;
        const int next = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return undecided(hostPathOfDescriptor(dirFd, {}), "it lies deeper than any path can");
}

std::string writerWords(const OtherWriter& writer) {
    const std::string& where = writer.where;
    switch (writer.kind) {
        case OtherWriter::Kind::nobody:
            return {};
        case OtherWriter::Kind::user:
            if (writer.byAcl) {
                return "can be written by " + userText(writer.user) +
                       " (an ACL entry lets that user); take it away (setfacl -x u:" +
                       userText(writer.user) + " " + where + "), or " + runAs(writer.user);
            }
            return "can be written by " + userText(writer.user) + "; " + runAs(writer.user);
        case OtherWriter::Kind::group:
            return "can be written by the group " + groupText(writer.group) +
                   (writer.byAcl ? " (an ACL entry lets that group); take it away (setfacl -x g:" +
                                       groupText(writer.group) + " "
                                 : "; take its write permission away (chmod g-w ") +
                   where + "), or run velkor as a user of the base with --user=NAME";
        case OtherWriter::Kind::everyone:
            return "can be written by every user; take their write permission away (chmod o-w " +
                   where + ")";
        case OtherWriter::Kind::undecided:
            return "cannot be checked for other users who may write it (" + writer.reason +
                   "); a run as root refuses what it cannot check: run velkor as the base's "
                   "user with --user=NAME";
    }
    return {};
}

std::string fileWriterWords(const OtherWriter& writer, const std::string& hostPath) {
    if (writer.kind == OtherWriter::Kind::user && writer.owner) {
        const std::string name = userText(writer.user);
        return "is owned by " + name + "; run velkor as " + name + " (sudo -u " +
               sudoUserWord(writer.user) + " velkor, or velkor --user=" + name +
               "), or give the file to root (chown root " + hostPath + ")";
    }
    OtherWriter here = writer;
    here.where = hostPath;
    std::string words = writerWords(here);
    if (writer.kind == OtherWriter::Kind::group) {
        words = words.substr(0, words.rfind(", or run velkor as a user"));
    }
    return words;
}

}  // namespace velkor
