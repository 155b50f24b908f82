#pragma once
// The names of one directory as a listing keeps them: packed in one buffer and sorted
// once by the name rule's key as the directory is read, so that a directory of tens of
// thousands of bodies costs little more than its names' bytes; and beside them, the
// changes since (names made, names removed), which stay few. Every name is kept as
// spelled, several of one key among them, so that removing one spelling leaves the
// others found. For each key the smallest name with it is the one found (the name rule's
// winner among entries not spelled as asked).

#include <cstdint>
#include <set>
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

    // A name made, or removed, since the read.
    void add(const std::string& name);
    void remove(const std::string& name);

    // The name with component's key that wins, or empty when there is none.
    std::string winnerFor(std::string_view component) const;

private:
    // A name's key alone, to find the first name of that key among the names made.
    struct KeyOf {
        std::string_view name;
    };
    // By key, then name: the first of each key is its smallest name.
    struct KeyThenName {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
        bool operator()(const KeyOf& a, std::string_view b) const;
        bool operator()(std::string_view a, const KeyOf& b) const;
    };

    std::string_view nameAt(std::uint32_t offset) const;
    // The sorted names with name's key, as offsets: [first, last).
    std::pair<std::vector<std::uint32_t>::const_iterator,
              std::vector<std::uint32_t>::const_iterator>
    withKeyOf(std::string_view name) const;
    bool read(const std::string& name) const;

    std::string names_;                         // each name followed by a zero byte
    std::vector<std::uint32_t> sorted_;         // where each name begins, by key, then name
    std::set<std::string, KeyThenName> added_;  // names made since, not among those read
    std::unordered_set<std::string> removed_;   // of the names read
};

}  // namespace velkor
