#pragma once
// What a run that acts as root trusts: a file or directory that root owns and no one else
// can write, looked at on the very descriptor the run uses (fstat, and the access ACL,
// a small binary extended attribute, read from it too). A directory the run works in is
// trusted only with every directory above it up to the root: a parent that others can
// write passes only when it is sticky and the entry below it is root's, for only then can
// they not put another directory in its place. A check that cannot decide refuses.

#include <sys/stat.h>

#include <string>

namespace velkor {

// Who, other than root, may change a file or directory; Kind::nobody when no one may.
struct OtherWriter {
    enum class Kind { nobody, user, group, everyone, undecided };
    Kind kind = Kind::nobody;
    uid_t user = 0;      // for Kind::user
    gid_t group = 0;     // for Kind::group
    bool owner = false;  // the user owns it (else an ACL entry lets the user write)
    bool byAcl = false;  // an ACL entry gives the write permission
    // The host path of what they may change: the directory asked about, or one above it.
    std::string where;
    std::string reason;  // for Kind::undecided: why the check could not decide
    explicit operator bool() const { return kind != Kind::nobody; }
};

// The file or directory open on fd, whose fstat is status.
OtherWriter otherWriterOf(int fd, const struct stat& status);

// The directory open on dirFd and each directory above it, walked up through the
// handles themselves ("..") to the root.
OtherWriter otherWriterOfDirectoryAndParents(int dirFd);

// The host path of an open descriptor, for the line (/proc/self/fd); fallback when the
// system does not tell.
std::string hostPathOfDescriptor(int fd, const std::string& fallback);

// The words after the name of what is refused, with the way out:
// "can be written by nobody; run velkor as nobody: sudo -u nobody velkor, or velkor
// --user=nobody".
std::string writerWords(const OtherWriter& writer);
// For a file the run reads instructions from or writes in place: "is owned by nobody;
// run velkor as nobody (sudo -u nobody velkor, or velkor --user=nobody), or give the file
// to root (chown root PATH)".
std::string fileWriterWords(const OtherWriter& writer, const std::string& hostPath);

}  // namespace velkor
