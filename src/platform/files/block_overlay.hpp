#pragma once
// What a preview writes into a file that stays on the disk (the sizes it writes into the
// message index): the written bytes, in blocks of 16 with a mark for each byte written,
// laid over what the disk gives, so that what the BBS writes meanwhile into the other
// bytes is seen. A first run over a full index writes a size into every second record: a
// few bytes each, where a copy of the index would be 18 MB.

#include <array>
#include <cstdint>
#include <vector>

namespace velkor {

class BlockOverlay {
public:
    static constexpr std::uint64_t blockSize = 16;

    void write(std::uint64_t offset, const char* data, std::size_t size);
    // Lays the written blocks over buffer, which holds the bytes from offset on, got of them
    // read from the disk; got grows to cover a block written past what the disk gave.
    void layOver(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) const;
    // Where the last written byte ends: the file is at least this long.
    std::uint64_t end() const { return end_; }
    bool empty() const { return sorted_.empty() && recent_.empty(); }

private:
    struct Block {
        std::uint64_t number = 0;
        std::uint16_t written = 0;  // bit i: byte i was written
        std::array<char, blockSize> bytes{};
        bool operator<(const Block& other) const { return number < other.number; }
    };
    static void lay(const Block& block, std::uint64_t offset, char* buffer, std::size_t got);
    Block* find(std::uint64_t number);
    const Block* find(std::uint64_t number) const;
    void mergeRecent();

    std::vector<Block> sorted_;  // by number
    std::vector<Block> recent_;  // the latest, not yet merged into sorted_
    std::uint64_t end_ = 0;
};

}  // namespace velkor
