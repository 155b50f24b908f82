#include "platform/files/derived_files.hpp"

#include <algorithm>
#include <limits>

#include "platform/files/sorted_merge.hpp"

namespace velkor {

namespace {

// The latest entries are looked through one by one, and merged into the sorted ones in
// runs of this many.
constexpr std::size_t recentLimit = 64;
constexpr std::size_t largest = std::numeric_limits<std::uint16_t>::max();

std::size_t commonTail(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
    }
    return n;
}

// Where in head its longest end that begins a line (or head itself) stands in old: the
// position in head and in old; head's whole length when no such end is in old.
std::pair<std::size_t, std::size_t> longestLineEndIn(std::string_view head, std::string_view old) {
    for (std::size_t from = 0; from < head.size();) {
        const std::size_t at = old.find(head.substr(from));
        if (at != std::string_view::npos) {
            return {from, at};
        }
        const std::size_t lineFeed = head.find('\n', from);
        from = lineFeed == std::string_view::npos ? head.size() : lineFeed + 1;
    }
    return {head.size(), 0};
}

}  // namespace

std::uint64_t DerivedFiles::hashOf(const std::string& key) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

bool DerivedFiles::keep(const std::string& key, std::string_view newBytes, std::string_view old) {
    forget(key);
    if (old.size() > largest || newBytes.size() > largest) {
        return false;
    }
    const std::size_t tail = commonTail(newBytes, old);
    const std::string_view head = newBytes.substr(0, newBytes.size() - tail);
    const auto [literalSize, middleAt] = longestLineEndIn(head, old.substr(0, old.size() - tail));
    Entry entry;
    entry.hash = hashOf(key);
    entry.literalAt = static_cast<std::uint32_t>(literals_.size());
    entry.literalSize = static_cast<std::uint16_t>(literalSize);
    entry.oldSize = static_cast<std::uint16_t>(old.size());
    entry.middleAt = static_cast<std::uint16_t>(middleAt);
    entry.middleSize = static_cast<std::uint16_t>(head.size() - literalSize);
    entry.tailAt = static_cast<std::uint16_t>(old.size() - tail);
    if (literals_.size() + literalSize > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    literals_.append(head.substr(0, literalSize));
    recent_.push_back(entry);
    if (recent_.size() == recentLimit) {
        mergeRecent();
    }
    return true;
}

void DerivedFiles::mergeRecent() {
    mergeRecentInto(sorted_, recent_);
}

const DerivedFiles::Entry* DerivedFiles::find(const std::string& key) const {
    const std::uint64_t hash = hashOf(key);
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->hash == hash) {
            return &*it;
        }
    }
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{.hash = hash});
    return it != sorted_.end() && it->hash == hash ? &*it : nullptr;
}

// The entry goes; its new bytes stay in literals_ (a file replaced again is rare).
void DerivedFiles::forget(const std::string& key) {
    const std::uint64_t hash = hashOf(key);
    std::erase_if(recent_, [hash](const Entry& entry) { return entry.hash == hash; });
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{.hash = hash});
    if (it != sorted_.end() && it->hash == hash) {
        sorted_.erase(it);
    }
}

std::optional<std::string> DerivedFiles::bytesOf(const std::string& key,
                                                 std::string_view old) const {
    const Entry* entry = find(key);
    if (entry == nullptr || old.size() != entry->oldSize) {
        return std::nullopt;
    }
    std::string bytes(literals_, entry->literalAt, entry->literalSize);
    bytes.append(old.substr(entry->middleAt, entry->middleSize));
    bytes.append(old.substr(entry->tailAt));
    return bytes;
}

}  // namespace velkor
