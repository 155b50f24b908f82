#pragma once
// The files a preview has replaced, kept not as their bytes but as the stretches of the
// file on the disk that they are made of: a new body is its old body less the routing
// lines at its top, perhaps with one new line before the kept ones, so it is at most some
// new bytes, one stretch of the old file and the old file's end. A preview of a full base
// so keeps a few bytes per body, not the body, and a later read of the body (a second
// configuration that takes up the same message) still sees it as the run left it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class DerivedFiles {
public:
    // Keeps the new bytes of the file under key as stretches of old, the file on the disk;
    // false when they are not made so (or too large to be told so), and nothing is kept.
    bool keep(const std::string& key, std::string_view newBytes, std::string_view old);
    bool holds(const std::string& key) const { return find(key) != nullptr; }
    // The file's bytes, made from old, the file on the disk as it is now; none when old
    // is no longer the file they were kept from (the BBS has changed it meanwhile).
    std::optional<std::string> bytesOf(const std::string& key, std::string_view old) const;
    void forget(const std::string& key);

private:
    struct Entry {
        std::uint64_t hash = 0;         // of the key
        std::uint32_t literalAt = 0;    // the new bytes, in literals_
        std::uint16_t literalSize = 0;  // ... before the stretches of the old file
        std::uint16_t oldSize = 0;      // the old file's length, which it is checked by
        std::uint16_t middleAt = 0;     // one stretch of the old file
        std::uint16_t middleSize = 0;
        std::uint16_t tailAt = 0;  // the old file from here to its end
        bool operator<(const Entry& other) const { return hash < other.hash; }
    };
    static std::uint64_t hashOf(const std::string& key);
    const Entry* find(const std::string& key) const;
    void mergeRecent();

    std::vector<Entry> sorted_;  // by hash
    std::vector<Entry> recent_;  // the latest, not yet merged into sorted_
    std::string literals_;       // every entry's new bytes, one after another
};

}  // namespace velkor
