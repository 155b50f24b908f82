#include "platform/files/block_overlay.hpp"

#include <algorithm>

#include "platform/files/sorted_merge.hpp"

namespace velkor {

namespace {

constexpr std::size_t recentLimit = 64;

}  // namespace

const BlockOverlay::Block* BlockOverlay::find(std::uint64_t number) const {
    for (const Block& block : recent_) {
        if (block.number == number) {
            return &block;
        }
    }
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Block{.number = number});
    return it != sorted_.end() && it->number == number ? &*it : nullptr;
}

BlockOverlay::Block* BlockOverlay::find(std::uint64_t number) {
    return const_cast<Block*>(static_cast<const BlockOverlay&>(*this).find(number));
}

void BlockOverlay::mergeRecent() {
    mergeRecentInto(sorted_, recent_);
}

void BlockOverlay::write(std::uint64_t offset, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const std::uint64_t at = offset + done;
        const std::uint64_t number = at / blockSize;
        Block* block = find(number);
        if (block == nullptr) {
            recent_.push_back(Block{.number = number});
            block = &recent_.back();
        }
        const std::size_t from = static_cast<std::size_t>(at % blockSize);
        const std::size_t n = std::min<std::size_t>(blockSize - from, size - done);
        std::copy_n(data + done, n, block->bytes.data() + from);
        for (std::size_t i = from; i < from + n; ++i) {
            block->written = static_cast<std::uint16_t>(block->written | (1u << i));
        }
        done += n;
        if (recent_.size() == recentLimit) {
            mergeRecent();
        }
    }
    end_ = std::max(end_, offset + size);
}

// Bytes of the buffer that a block's written bytes cover, from offset on, got of them.
void BlockOverlay::lay(const Block& block, std::uint64_t offset, char* buffer, std::size_t got) {
    const std::uint64_t first = block.number * blockSize;
    const std::uint64_t start = std::max(offset, first);
    const std::uint64_t stop = std::min(offset + got, first + blockSize);
    for (std::uint64_t at = start; at < stop; ++at) {
        const auto i = static_cast<unsigned>(at - first);
        if ((block.written >> i) & 1u) {
            buffer[at - offset] = block.bytes[i];
        }
    }
}

void BlockOverlay::layOver(std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t& got) const {
    const std::uint64_t last = std::min<std::uint64_t>(offset + size, std::max(end_, offset));
    if (offset + got < last) {
        std::fill(buffer + got, buffer + (last - offset), '\0');
        got = static_cast<std::size_t>(last - offset);
    }
    if (got == 0) {
        return;
    }
    const std::uint64_t firstBlock = offset / blockSize;
    const std::uint64_t lastBlock = (offset + got - 1) / blockSize;
    for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Block{.number = firstBlock});
         it != sorted_.end() && it->number <= lastBlock; ++it) {
        lay(*it, offset, buffer, got);
    }
    for (const Block& block : recent_) {
        if (block.number >= firstBlock && block.number <= lastBlock) {
            lay(block, offset, buffer, got);
        }
    }
}

}  // namespace velkor
