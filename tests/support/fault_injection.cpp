#include "support/fault_injection.hpp"

#include <signal.h>
#include <unistd.h>

namespace velkor::test {

namespace {}  // namespace

// The views point at string literals, so they stay valid. The final "?" is reached only by a value
// outside the enumeration.
std::string_view kindName(FileOpKind kind) {
    switch (kind) {
        case FileOpKind::open:
            return "open";
        case FileOpKind::readAt:
            return "readAt";
        case FileOpKind::writeAt:
            return "writeAt";
        case FileOpKind::length:
            return "length";
        case FileOpKind::close:
            return "close";
        case FileOpKind::remove:
            return "remove";
        case FileOpKind::plainFileName:
            return "plainFileName";
        case FileOpKind::beginReplace:
            return "beginReplace";
        case FileOpKind::commitReplace:
            return "commitReplace";
        case FileOpKind::abandonReplace:
            return "abandonReplace";
        case FileOpKind::flushReplacement:
            return "flushReplacement";
        case FileOpKind::syncDirectories:
            return "syncDirectories";
        case FileOpKind::flush:
            return "flush";
        case FileOpKind::truncate:
            return "truncate";
        case FileOpKind::identityOf:
            return "identityOf";
        case FileOpKind::openHostFile:
            return "openHostFile";
        case FileOpKind::removeHostFile:
            return "removeHostFile";
    }
    return "?";
}

bool canFail(FileOpKind kind) {
    return kind != FileOpKind::plainFileName && kind != FileOpKind::abandonReplace;
}

FailureCode FaultInjection::enter(FileOpKind kind, std::string_view path, std::uint64_t offset,
                                  std::size_t size) {
    FileOp op{++plan_.count, kind, std::string(path), offset, size};
    // The enumerator's value is the array index, so fileOpKindCount must grow with FileOpKind.
    const std::size_t ofKind = ++plan_.kindCount[static_cast<std::size_t>(kind)];
    // Paths are compared exactly, in the form the operation passes: the DOS path as given for
    // open, the host path for readAt or writeAt.
    const bool onPath = plan_.failPath && *plan_.failPath == path;
    const std::size_t ofPath = onPath ? ++plan_.pathCount[kind] : 0;
    // The hook runs before failAt and failKind are read, so a change it makes to them already
    // holds for this operation.
    if (plan_.beforeEach) {
        plan_.beforeEach(op);
    }
    // Picks the count that failAt is compared with. With failKind writeAt and failAt 2, a run of
    // open, writeAt, readAt, writeAt gives 0, 1, 0, 2, and the fourth operation fails. Zero marks
    // an operation the plan does not aim at.
    std::size_t number = plan_.failKind ? (*plan_.failKind == kind ? ofKind : 0) : op.number;
    // failPath needs failKind beside it: without a kind, the number is 0 for every operation.
    if (plan_.failPath) {
        number = onPath && plan_.failKind == kind ? ofPath : 0;
    }
    // The test against 0 keeps a plan without a failure from matching operations whose number was
    // set to 0 above.
    const bool fails = number == plan_.failAt && plan_.failAt != 0 && canFail(kind);
    if (fails) {
        // Copied before the record below moves op away.
        plan_.failed = op;
    }
    if (plan_.recordOps) {
        plan_.ops.push_back(std::move(op));
    }
    return fails ? plan_.code : FailureCode::none;
}

FsResult FaultInjection::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    if (const FailureCode code = enter(FileOpKind::open, dosPath); code != FailureCode::none) {
        file.reset();
        return code;
    }
    return inner_.open(dosPath, mode, file);
}

FsResult FaultInjection::readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                std::size_t size, std::size_t& got) {
    if (const FailureCode code = enter(FileOpKind::readAt, file.hostPath(), offset, size);
        code != FailureCode::none) {
        got = 0;
        return code;
    }
    return inner_.readAt(file, offset, buffer, size, got);
}

// A full disk takes what fits: half of a write that makes the file longer gets there.
FailureCode FaultInjection::tornWrite(FileHandle& file, std::uint64_t offset, const char* data,
                                      std::size_t size, FailureCode code) {
    // Asked of the inner system directly, so this query gets no number and does not shift the
    // count.
    std::uint64_t length = 0;
    // A 9-byte write at the end of a 100-byte file stores 4 bytes and leaves 104. A write that
    // stays within the present length stores nothing, and so does a failure with another code.
    if (code == FailureCode::diskFull && inner_.length(file, length) == FailureCode::none &&
        offset + size > length) {
        (void)inner_.writeAt(file, offset, data, size / 2);
    }
    return code;
}

FsResult FaultInjection::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                 std::size_t size) {
    if (const FailureCode code = enter(FileOpKind::writeAt, file.hostPath(), offset, size);
        code != FailureCode::none) {
        return tornWrite(file, offset, data, size, code);
    }
    return inner_.writeAt(file, offset, data, size);
}

FsResult FaultInjection::length(FileHandle& file, std::uint64_t& size) {
    if (const FailureCode code = enter(FileOpKind::length, file.hostPath());
        code != FailureCode::none) {
        return code;
    }
    return inner_.length(file, size);
}

// The host releases a file whose close fails all the same.
FsResult FaultInjection::close(FileHandle& file) {
    const FailureCode code = enter(FileOpKind::close, file.hostPath());
    // The inner close runs whatever enter said, so no handle stays open. An injected code takes
    // precedence over the inner one.
    const FsResult innerCode = inner_.close(file);
    return code != FailureCode::none ? code : innerCode;
}

FsResult FaultInjection::remove(std::string_view dosPath) {
    if (const FailureCode code = enter(FileOpKind::remove, dosPath); code != FailureCode::none) {
        return code;
    }
    return inner_.remove(dosPath);
}

std::string FaultInjection::plainFileName(std::string_view dosPath) {
    (void)enter(FileOpKind::plainFileName, dosPath);
    return inner_.plainFileName(dosPath);
}

// An open as any other: it fails before it looks.
FsResult FaultInjection::openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                              bool& found) {
    // Set first, so that an injected failure also leaves a definite answer. The operation is
    // counted under open.
    found = false;
    if (const FailureCode code = enter(FileOpKind::open, dosPath); code != FailureCode::none) {
        file.reset();
        return code;
    }
    return inner_.openPlainFileIfThere(dosPath, file, found);
}

FsResult FaultInjection::beginReplace(std::string_view dosPath, FileHandle& temp) {
    if (const FailureCode code = enter(FileOpKind::beginReplace, dosPath);
        code != FailureCode::none) {
        temp.reset();
        return code;
    }
    return inner_.beginReplace(dosPath, temp);
}

// A failed commit leaves the replacement open and unrenamed; its owner abandons it.
FsResult FaultInjection::placeReplacement(FileHandle& temp, std::string_view dosPath,
                                          Placement& placement) {
    if (const FailureCode code = enter(FileOpKind::commitReplace, dosPath);
        code != FailureCode::none) {
        return code;
    }
    return inner_.placeReplacement(temp, dosPath, placement);
}

void FaultInjection::abandonReplace(FileHandle& temp) {
    (void)enter(FileOpKind::abandonReplace, temp.hostPath());
    inner_.abandonReplace(temp);
}

// Each replacement of the batch is an operation of its own; those that fail are not passed
// on, as a flush that fails leaves its file as it was.
void FaultInjection::flushReplacements(std::span<FileHandle* const> temps,
                                       std::span<FsResult> codes) {
    // passed holds the replacements to hand on and at their places in the batch. If the second of
    // three fails, at is {0, 2}, and innerCodes[1] belongs to codes[2].
    std::vector<FileHandle*> passed;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < temps.size(); ++i) {
        // The whole batch is numbered before the inner flush starts, so a hook on a later
        // replacement runs while none has been flushed. codes needs room for every entry of temps.
        codes[i] = enter(FileOpKind::flushReplacement, temps[i]->hostPath());
        if (codes[i] == FailureCode::none) {
            passed.push_back(temps[i]);
            at.push_back(i);
        }
    }
    std::vector<FsResult> innerCodes(passed.size());
    inner_.flushReplacements(passed, innerCodes);
    for (std::size_t j = 0; j < passed.size(); ++j) {
        codes[at[j]] = innerCodes[j];
    }
}

FsResult FaultInjection::flush(FileHandle& file) {
    if (const FailureCode code = enter(FileOpKind::flush, file.hostPath());
        code != FailureCode::none) {
        return code;
    }
    return inner_.flush(file);
}

FsResult FaultInjection::truncate(FileHandle& file, std::uint64_t size) {
    // The new length is recorded in the operation's offset; its size stays 0.
    if (const FailureCode code = enter(FileOpKind::truncate, file.hostPath(), size);
        code != FailureCode::none) {
        return code;
    }
    return inner_.truncate(file, size);
}

FsResult FaultInjection::identityOf(FileHandle& file, FileIdentity& identity) {
    if (const FailureCode code = enter(FileOpKind::identityOf, file.hostPath());
        code != FailureCode::none) {
        return code;
    }
    return inner_.identityOf(file, identity);
}

FsResult FaultInjection::openHostFile(const std::string& hostPath, OpenMode mode,
                                      FileHandle& file) {
    if (const FailureCode code = enter(FileOpKind::openHostFile, hostPath);
        code != FailureCode::none) {
        file.reset();
        return code;
    }
    return inner_.openHostFile(hostPath, mode, file);
}

FsResult FaultInjection::removeHostFile(const std::string& hostPath) {
    if (const FailureCode code = enter(FileOpKind::removeHostFile, hostPath);
        code != FailureCode::none) {
        return code;
    }
    return inner_.removeHostFile(hostPath);
}

FsResult FaultInjection::syncDirectories() {
    // Has no path of its own, so it is recorded with an empty one.
    if (const FailureCode code = enter(FileOpKind::syncDirectories, "");
        code != FailureCode::none) {
        return code;
    }
    return inner_.syncDirectories();
}

// Meant for FaultPlan::beforeEach. SIGKILL cannot be caught, so no destructor runs and no buffer
// is written out; operations 1 to n - 1 have been handled and n has not. Numbers start at 1, so 0
// never kills.
std::function<void(const FileOp&)> killAt(std::size_t n) {
    return [n](const FileOp& op) {
        if (op.number == n) {
            ::kill(::getpid(), SIGKILL);
        }
    };
}

}  // namespace velkor::test
