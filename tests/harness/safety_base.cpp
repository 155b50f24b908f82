#include "safety_base.hpp"

#include <cstdint>
#include <filesystem>

#include "platform/files/replacement_name.hpp"
#include "platform/guards/run_journal.hpp"

namespace velkor::test {

std::string routingLine(int hop) {
    return "R:2612" + std::to_string(10 + hop % 18) + "/0" + std::to_string(hop % 10) + "12Z " +
           std::to_string(4000 + hop) + "@K" + std::to_string(hop) + "ABC.#WMA.MA.USA.NOAM\r\n";
}

std::string routingStack(int lines) {
    std::string text;
    for (int hop = lines; hop >= 1; --hop) {
        text += routingLine(hop);
    }
    return text;
}

const std::string bulletinText =
    "\r\nThe club meets on Friday at 1900 local.\r\nR: is how a routing line begins.\r\n"
    "73 de Q0AW\r\n\x1a";

std::string BaseLayout::bodyName(const Message& message) const {
    return (bodyDir.empty() ? "" : bodyDir + "/") + bodyFileName(message.number);
}

namespace {

template <typename Files>
void writeBase(const BaseLayout& base, Files& files) {
    files.write("PARMS.BB", base.parms);
    writeMessageBase(files, base.messages, base.indexName, base.bodyDir);
    for (const auto& [name, bytes] : base.configs) {
        files.write(name, bytes);
    }
    for (const auto& [name, bytes] : base.others) {
        files.write(name, bytes);
    }
}

}  // namespace

void BaseLayout::writeTo(const TempDir& dir) const {
    writeBase(*this, dir);
}

void BaseLayout::writeTo(MemoryFileSystem& files) const {
    writeBase(*this, files);
}

namespace {

// The bytes of a plain file; nothing for a missing name, a directory, a FIFO or a device.
std::optional<std::string> fileIn(const TempDir& dir, const std::string& name) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(dir.pathOf(name), ignored)) {
        return std::nullopt;
    }
    return dir.read(name);
}

std::optional<std::string> fileIn(const MemoryFileSystem& files, const std::string& name) {
    if (!files.exists(name) || files.isDirectory(name)) {
        return std::nullopt;
    }
    return files.read(name);
}

template <typename Files>
BaseState stateOf(const Files& files, const BaseLayout& layout) {
    BaseState state;
    for (const Message& message : layout.messages) {
        state.files[layout.bodyName(message)] = fileIn(files, layout.bodyName(message));
    }
    for (const auto& entry : layout.configs) {
        state.files[entry.first] = fileIn(files, entry.first);
    }
    const std::string index = fileIn(files, layout.indexName).value_or("");
    for (int r = 1; startOfRecord(r) < index.size(); ++r) {
        state.records.push_back(index.substr(startOfRecord(r), lengthOfRecords(1)));
    }
    return state;
}

bool isRunFileName(const std::string& name) {
    pid_t process = 0;
    return isReplacementName(name, process) || name == journalFileName;
}

std::string describe(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : "missing";
}

}  // namespace

BaseState readState(const TempDir& dir, const BaseLayout& layout) {
    return stateOf(dir, layout);
}

BaseState readState(const MemoryFileSystem& files, const BaseLayout& layout) {
    return stateOf(files, layout);
}

int recordedSize(const std::string& record) {
    return decodeIndexRecord(record).msgSize;
}

std::set<std::string> sizeMismatches(const BaseState& now, const BaseState& start,
                                     const BaseLayout& layout) {
    // A record cut short before the end of its size field has no size to compare.
    constexpr auto sizeFieldEnd = static_cast<std::size_t>(sizeFieldOffset + sizeFieldWidth);
    std::set<std::string> mismatched;
    for (std::size_t i = 0; i < layout.messages.size(); ++i) {
        const std::string name = layout.bodyName(layout.messages[i]);
        const std::optional<std::string>& body = now.files.at(name);
        const std::size_t record = i + 1;
        if (!body || record >= now.records.size() || record >= start.records.size() ||
            now.records[record].size() < sizeFieldEnd) {
            continue;
        }
        const bool asAtStart =
            body == start.files.at(name) && now.records[record] == start.records[record];
        if (!asAtStart && recordedSize(now.records[record]) != static_cast<int>(body->size())) {
            mismatched.insert(name);
        }
    }
    return mismatched;
}

void SeenStates::add(const BaseState& state) {
    for (const auto& [name, bytes] : state.files) {
        files_[name].insert(bytes);
    }
    if (records_.size() < state.records.size()) {
        records_.resize(state.records.size());
    }
    for (std::size_t r = 0; r < state.records.size(); ++r) {
        records_[r].insert(state.records[r]);
    }
}

std::string SeenStates::neverSeenIn(const BaseState& now) const {
    std::string problems;
    for (const auto& [name, bytes] : now.files) {
        const auto seen = files_.find(name);
        if (seen == files_.end() || !seen->second.contains(bytes)) {
            problems += name + " is in a state never seen (" + describe(bytes) + ")\n";
        }
    }
    if (now.records.size() != records_.size()) {
        problems += "the index holds " + std::to_string(now.records.size()) + " records, not " +
                    std::to_string(records_.size()) + "\n";
    }
    for (std::size_t r = 0; r < now.records.size() && r < records_.size(); ++r) {
        if (!records_[r].contains(now.records[r])) {
            problems += "index record " + std::to_string(r + 1) + " is in a state never seen\n";
        }
    }
    return problems;
}

std::vector<std::string> leftoverReplacements(const TempDir& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (isRunFileName(entry.path().filename().string())) {
            found.push_back(fs::relative(entry.path(), dir.path()).string());
        }
    }
    return found;
}

std::vector<std::string> leftoverReplacements(const MemoryFileSystem& files) {
    std::vector<std::string> found;
    for (const auto& entry : files.tree(files.currentDirectory())) {
        const std::string path = entry.first.ends_with("/")
                                     ? entry.first.substr(0, entry.first.size() - 1)
                                     : entry.first;
        if (isRunFileName(path.substr(path.find_last_of('/') + 1))) {
            found.push_back(path);
        }
    }
    return found;
}

std::string statusLineOf(const std::string& configName) {
    return "SRV>:Velkor V2.12D processing " + configName + " started          \n";
}

std::string closingLineOf(int count) {
    const std::string line = "SRV>:Velkor ran at (14:05:33)  " + std::to_string(count) +
                             " Files processed " + std::string(30, ' ');
    return line.substr(0, 79) + "\n";
}

std::string failureLinesOf(int code, const std::string& msgNumberText) {
    return "\aError # " + std::to_string(code) + " Msg.# " + msgNumberText + " Aborted \n\n";
}

}  // namespace velkor::test
