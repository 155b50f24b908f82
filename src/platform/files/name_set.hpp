#pragma once
// The names of one directory as a listing keeps them: packed in one buffer and sorted
// once by the name rule's key as the directory is read, so that a directory of tens of
// thousands of bodies costs little more than its names' bytes; and beside them, the
// program's own changes since (its new files, its removals), which stay few. For each key
// the smallest name with it is the one found (the name rule's winner among entries not
// spelled as asked).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velkor {

class NameSet {
public:
    // A name as the directory's read gives it; sealed once the read is done.
    void take(std::string_view name);
    void seal();

    // The program itself made or removed name.
    void add(const std::string& name);
    void remove(const std::string& name);

    // The name with component's key that wins, or empty when there is none.
    std::string winnerFor(std::string_view component) const;

private:
    struct KeyHash {
        std::size_t operator()(std::string_view name) const;
    };
    struct SameKey {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::string_view nameAt(std::uint32_t offset) const;
    // The sorted names with name's key, as offsets: [first, last).
    std::pair<std::vector<std::uint32_t>::const_iterator,
              std::vector<std::uint32_t>::const_iterator>
    withKeyOf(std::string_view name) const;
    bool read(const std::string& name) const;

    std::string names_;                  // each name followed by a zero byte
    std::vector<std::uint32_t> sorted_;  // where each name begins, by key, then name
    std::unordered_set<std::string, KeyHash, SameKey> added_;  // a winner for each key
    std::unordered_set<std::string> removed_;                  // of the names read
};

}  // namespace velkor
