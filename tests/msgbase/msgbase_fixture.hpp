#pragma once
// What the message index tests share: files held in memory, a run state over them, and a
// handler that records every hand-over instead of stripping.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/strip_config.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/run_state.hpp"
#include "msgbase/index_scan.hpp"
#include "msgbase/selection.hpp"
#include "platform/file_system.hpp"
#include "support/message_base.hpp"

namespace velkor::test {

// Plain files by their upper-cased path, in memory; every directory exists.
class MemoryFiles : public FileSystem {
  public:
    std::map<std::string, std::string> files;

    int open(std::string_view dosPath, OpenMode mode, FileHandle& file) override {
        const std::string name = upperCase(dosPath);
        if (!files.contains(name)) {
            if (mode == OpenMode::readExisting) {
                return 53;
            }
            files[name];
        }
        if (mode == OpenMode::writeTruncate) {
            files[name].clear();
        }
        file.reset(nextHandle_);
        open_[nextHandle_++] = name;
        return 0;
    }
    int readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) override {
        const std::string& bytes = files[open_.at(file.fd())];
        got = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
        bytes.copy(buffer, got, got ? offset : 0);
        return 0;
    }
    int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                std::size_t size) override {
        std::string& bytes = files[open_.at(file.fd())];
        if (bytes.size() < offset + size) {
            bytes.resize(offset + size, '\0');
        }
        bytes.replace(offset, size, data, size);
        return 0;
    }
    int length(FileHandle& file, std::uint64_t& size) override {
        size = files[open_.at(file.fd())].size();
        return 0;
    }
    int close(FileHandle& file) override {
        open_.erase(file.release());
        return 0;
    }
    int remove(std::string_view dosPath) override {
        return files.erase(upperCase(dosPath)) ? 0 : 53;
    }
    std::string plainFileName(std::string_view dosPath) override {
        return files.contains(upperCase(dosPath)) ? std::string(dosPath) : std::string();
    }
    int beginReplace(std::string_view, FileHandle&) override { return 75; }
    int commitReplace(FileHandle&, std::string_view) override { return 75; }
    void abandonReplace(FileHandle&) override {}

  private:
    std::map<int, std::string> open_;
    int nextHandle_ = 1000;
};

class SilentConsole : public Console {
  public:
    CursorPos readCursor() override { return {}; }
    void showStatus(std::string_view) override {}
    void writeLine(const std::vector<std::string>&) override {}
    void bell() override {}
    void placeCursor(CursorPos) override {}
};

// Records each hand-over as "message type/subject" and its record number, and answers
// stripped unless the message number is listed in notStripped.
class RecordingHandler : public MessageHandler {
  public:
    std::vector<std::string> handOvers;
    std::vector<std::int32_t> recordNumbers;
    std::vector<Text> subjects;  // the subject the handed record carries
    std::vector<int> notStripped;
    bool filesClosedAtEveryHandOver = true;

    bool handOver(RunState& run, const HandOver& message) override {
        const Text number = digitsText(message.record.msgNumber);
        handOvers.push_back(number + " " + message.matchedType + "/" + message.matchedSubject);
        recordNumbers.push_back(message.recordNumber);
        subjects.push_back(message.record.subject);
        filesClosedAtEveryHandOver = filesClosedAtEveryHandOver && !run.files.isOpen(mainChannel) &&
                                     !run.files.isOpen(secondChannel);
        const int n = static_cast<int>(message.record.msgNumber);
        return std::find(notStripped.begin(), notStripped.end(), n) == notStripped.end();
    }
};

inline constexpr std::string_view indexPath = "C:\\BB\\MSGS.IDX";

inline SearchSection section(std::vector<Text> typeItems, std::vector<Text> subjectItems,
                             std::vector<Text> nostripCalls = {}) {
    SearchSection s;
    s.typeItems = std::move(typeItems);
    s.subjectItems = std::move(subjectItems);
    s.nostripCalls = std::move(nostripCalls);
    return s;
}

// lastMsg 0, stripSize 0, one section taking every type and subject.
inline StripConfig selectEverything() {
    StripConfig config;
    config.sections = {section({"*"}, {"*"})};
    return config;
}

// A message big enough for a stripSize below 3,000.
inline Message msg(int number) {
    return Message{.number = number, .recordedSize = 3000};
}

class MsgbaseTest : public ::testing::Test {
  protected:
    MsgbaseTest() { run.params.indexFile = Text(indexPath); }

    std::string& index() { return fs.files[upperCase(indexPath)]; }

    // Writes the index of the messages (record 1 a placeholder) and scans it.
    void scan(const StripConfig& config, const std::vector<Message>& messages) {
        index() = indexFileBytes(messages);
        scanIndex(config);
    }
    void scanIndex(const StripConfig& config) { scanMessageIndex(run, config, state, handler); }

    MemoryFiles fs;
    SilentConsole console;
    FixedClock clock{LocalTime{}};
    RunState run{fs, console, clock};
    ScanState state;
    RecordingHandler handler;
};

}  // namespace velkor::test
