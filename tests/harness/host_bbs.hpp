#pragma once
// The host BBS at work on its message base beside a run: it appends message bodies and
// index records and changes the status bytes of records, straight into its files on the
// disk or in memory, and remembers what it wrote, so that a test can tell afterwards
// what a run changed that it should not have.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "safety_base.hpp"
#include "support/memory_file_system.hpp"
#include "support/strip_invariant.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {

// The configurations a run over the live base works through.
inline const std::vector<std::string> liveArguments = {"/1/2/"};

// 120 bulletins for VELK.001; VELK.002 takes every type and so also the messages the BBS
// appends while VELK.001 is scanned.
inline BaseLayout liveBase() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 120; ++i) {
        base.messages.push_back(
            {.number = 1000 + i, .body = routingStack(2 + i % 4) + bulletinText});
    }
    for (const auto& [name, type] : {std::pair{"VELK.001", "B"}, std::pair{"VELK.002", "*"}}) {
        base.configs[name] = std::string("LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\n") +
                             "RIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"" +
                             type + "\"\r\nEND_SEARCH\r\n";
    }
    return base;
}

inline void writeWhole(const std::string& path, int flags, std::uint64_t offset,
                       const std::string& bytes) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const ssize_t written = (flags & O_APPEND) != 0 ? ::write(fd, bytes.data(), bytes.size())
                                                    : ::pwrite(fd, bytes.data(), bytes.size(),
                                                               static_cast<off_t>(offset));
    EXPECT_EQ(written, static_cast<ssize_t>(bytes.size())) << path;
    ::close(fd);
}

// The BBS's files, written straight, as it writes them.
class BbsFiles {
public:
    virtual ~BbsFiles() = default;
    virtual std::string read(const std::string& name) const = 0;
    // Makes the file anew with the bytes.
    virtual void create(const std::string& name, const std::string& bytes) = 0;
    virtual void append(const std::string& name, const std::string& bytes) = 0;
    virtual void writeAt(const std::string& name, std::uint64_t offset,
                         const std::string& bytes) = 0;
};

// On the disk, by the system's calls.
class FilesOnDisk : public BbsFiles {
public:
    explicit FilesOnDisk(const TempDir& dir) : dir_(dir) {}
    std::string read(const std::string& name) const override { return dir_.read(name); }
    void create(const std::string& name, const std::string& bytes) override {
        writeWhole(dir_.pathOf(name), O_WRONLY | O_CREAT | O_TRUNC, 0, bytes);
    }
    void append(const std::string& name, const std::string& bytes) override {
        writeWhole(dir_.pathOf(name), O_WRONLY | O_APPEND, 0, bytes);
    }
    void writeAt(const std::string& name, std::uint64_t offset, const std::string& bytes) override {
        writeWhole(dir_.pathOf(name), O_WRONLY, offset, bytes);
    }

private:
    const TempDir& dir_;
};

// In memory, the bytes changed in place as another program changes them.
class FilesInMemory : public BbsFiles {
public:
    explicit FilesInMemory(MemoryFileSystem& files) : files_(files) {}
    std::string read(const std::string& name) const override { return files_.read(name); }
    void create(const std::string& name, const std::string& bytes) override {
        if (files_.exists(name)) {
            files_.bytesOf(name) = bytes;
        } else {
            files_.write(name, bytes);
        }
    }
    void append(const std::string& name, const std::string& bytes) override {
        files_.bytesOf(name) += bytes;
    }
    void writeAt(const std::string& name, std::uint64_t offset, const std::string& bytes) override {
        files_.bytesOf(name).replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    }

private:
    MemoryFileSystem& files_;
};

// Writes as the BBS does, straight into its files, and remembers what it wrote.
class HostBbs {
public:
    HostBbs(BbsFiles& dir, const BaseLayout& base) : dir_(dir), base_(base) {
        const std::string index = dir.read(base.indexName);
        for (int r = 1; startOfRecord(r) < index.size(); ++r) {
            records_.push_back(recordBytes(index, r));
        }
        for (const Message& message : base.messages) {
            bodies_[base.bodyName(message)] = message.body;
        }
    }

    // One step of the BBS's work: every third a new message (its body first, then its
    // record in one write at the end of the index), otherwise a status change.
    void step() {
        if (steps_++ % 3 == 0) {
            appendMessage();
        } else {
            const std::size_t record = 1 + (steps_ * 7) % (records_.size() - 1);
            changeStatus(static_cast<int>(record) + 1, statuses_[steps_ % statuses_.size()]);
        }
    }

    void appendMessage() {
        const Message message{.number = 5000 + appended_,
                              .type = appended_ % 2 == 0 ? 'B' : 'P',
                              .body = routingStack(3 + appended_ % 3) + bulletinText};
        ++appended_;
        const std::string name = base_.bodyName(message);
        dir_.create(name, message.body);
        bodies_[name] = message.body;
        const std::string record = encodeIndexRecord(indexRecordOf(message));
        dir_.append(base_.indexName, record);
        records_.push_back(record);
    }

    // The status byte of record r (from 1), written alone.
    void changeStatus(int r, char status) {
        const std::size_t at = startOfRecord(r) + statusFieldOffset;
        dir_.writeAt(base_.indexName, at, std::string(1, status));
        records_.at(static_cast<std::size_t>(r - 1))[statusFieldOffset] = status;
    }

    // What is not as the BBS left it, or not stripped as it should be.
    std::string problems() const {
        std::string found;
        const std::string index = dir_.read(base_.indexName);
        if (index.size() != lengthOfRecords(static_cast<int>(records_.size()))) {
            return "the index holds " + std::to_string(index.size()) + " bytes\n";
        }
        std::map<int, std::string> bodyOfNumber;
        for (const auto& [name, body] : bodies_) {
            bodyOfNumber[std::stoi(name.substr(name.rfind("BB") + 2))] = name;
        }
        for (std::size_t r = 1; r < records_.size(); ++r) {
            const int number = static_cast<int>(r) + 1;
            found += recordProblems(number, recordBytes(index, number), records_[r], bodyOfNumber);
        }
        return found;
    }

    int appended() const { return appended_; }

private:
    std::string recordProblems(int r, const std::string& now, const std::string& written,
                               const std::map<int, std::string>& bodyOfNumber) const {
        const std::string where = "record " + std::to_string(r) + ": ";
        if (allButSizeFieldOf(now) != allButSizeFieldOf(written)) {
            return where + "bytes the BBS wrote were changed\n";
        }
        const auto number = static_cast<int>(decodeIndexRecord(now).msgNumber);
        const std::string& name = bodyOfNumber.at(number);
        const std::string body = dir_.read(name);
        const std::string& original = bodies_.at(name);
        std::string found = stripShapeViolations(original, body, {});
        if (recordedSize(now) != static_cast<int>(body.size())) {
            found += "the size is not the body's\n";
        }
        return found.empty() ? found : where + name + ": " + found;
    }

    BbsFiles& dir_;
    const BaseLayout& base_;
    std::vector<std::string> records_;
    std::map<std::string, std::string> bodies_;
    const std::string statuses_ = std::string("\x28\x00\x0c\x21\x22", 5);
    int steps_ = 0;
    int appended_ = 0;
};

}  // namespace velkor::test
