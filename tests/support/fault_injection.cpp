#include "support/fault_injection.hpp"

#include <signal.h>
#include <unistd.h>

namespace velkor::test {

namespace {

constexpr int diskFull = 61;

}  // namespace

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
    }
    return "?";
}

bool canFail(FileOpKind kind) {
    return kind != FileOpKind::plainFileName && kind != FileOpKind::abandonReplace;
}

int FaultInjection::enter(FileOpKind kind, std::string_view path, std::uint64_t offset,
                          std::size_t size) {
    FileOp op{++plan_.count, kind, std::string(path), offset, size};
    const std::size_t ofKind = ++plan_.kindCount[static_cast<std::size_t>(kind)];
    if (plan_.beforeEach) {
        plan_.beforeEach(op);
    }
    const std::size_t number = plan_.failKind ? (*plan_.failKind == kind ? ofKind : 0) : op.number;
    const bool fails = number == plan_.failAt && plan_.failAt != 0 && canFail(kind);
    if (fails) {
        plan_.failed = op;
    }
    if (plan_.recordOps) {
        plan_.ops.push_back(std::move(op));
    }
    return fails ? plan_.code : 0;
}

int FaultInjection::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    if (const int code = enter(FileOpKind::open, dosPath); code != 0) {
        file.reset();
        return code;
    }
    return inner_.open(dosPath, mode, file);
}

int FaultInjection::readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t& got) {
    if (const int code = enter(FileOpKind::readAt, file.hostPath(), offset, size); code != 0) {
        got = 0;
        return code;
    }
    return inner_.readAt(file, offset, buffer, size, got);
}

// A full disk takes what fits: half of a write that makes the file longer gets there.
int FaultInjection::tornWrite(FileHandle& file, std::uint64_t offset, const char* data,
                              std::size_t size, int code) {
    std::uint64_t length = 0;
    if (code == diskFull && inner_.length(file, length) == 0 && offset + size > length) {
        (void)inner_.writeAt(file, offset, data, size / 2);
    }
    return code;
}

int FaultInjection::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                            std::size_t size) {
    if (const int code = enter(FileOpKind::writeAt, file.hostPath(), offset, size); code != 0) {
        return tornWrite(file, offset, data, size, code);
    }
    return inner_.writeAt(file, offset, data, size);
}

int FaultInjection::length(FileHandle& file, std::uint64_t& size) {
    if (const int code = enter(FileOpKind::length, file.hostPath()); code != 0) {
        return code;
    }
    return inner_.length(file, size);
}

// The host releases a file whose close fails all the same.
int FaultInjection::close(FileHandle& file) {
    const int code = enter(FileOpKind::close, file.hostPath());
    const int innerCode = inner_.close(file);
    return code != 0 ? code : innerCode;
}

int FaultInjection::remove(std::string_view dosPath) {
    if (const int code = enter(FileOpKind::remove, dosPath); code != 0) {
        return code;
    }
    return inner_.remove(dosPath);
}

std::string FaultInjection::plainFileName(std::string_view dosPath) {
    (void)enter(FileOpKind::plainFileName, dosPath);
    return inner_.plainFileName(dosPath);
}

int FaultInjection::beginReplace(std::string_view dosPath, FileHandle& temp) {
    if (const int code = enter(FileOpKind::beginReplace, dosPath); code != 0) {
        temp.reset();
        return code;
    }
    return inner_.beginReplace(dosPath, temp);
}

// A failed commit leaves the replacement open and unrenamed; its owner abandons it.
int FaultInjection::commitReplace(FileHandle& temp, std::string_view dosPath) {
    if (const int code = enter(FileOpKind::commitReplace, dosPath); code != 0) {
        return code;
    }
    return inner_.commitReplace(temp, dosPath);
}

void FaultInjection::abandonReplace(FileHandle& temp) {
    (void)enter(FileOpKind::abandonReplace, temp.hostPath());
    inner_.abandonReplace(temp);
}

std::function<void(const FileOp&)> killAt(std::size_t n) {
    return [n](const FileOp& op) {
        if (op.number == n) {
            ::kill(::getpid(), SIGKILL);
        }
    };
}

}  // namespace velkor::test
