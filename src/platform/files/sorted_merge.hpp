#pragma once
// The recent entries of a sorted table merged into its sorted ones, from the end
// backwards, so that the merge needs no room beyond the sorted entries' own.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velkor {

template <typename Entry>
void mergeRecentInto(std::vector<Entry>& sorted, std::vector<Entry>& recent) {
    std::sort(recent.begin(), recent.end());
    std::size_t from = sorted.size();
    sorted.resize(sorted.size() + recent.size());
    std::size_t to = sorted.size();
    for (std::size_t next = recent.size(); next > 0;) {
        if (from > 0 && recent[next - 1] < sorted[from - 1]) {
            sorted[--to] = sorted[--from];
        } else {
            sorted[--to] = recent[--next];
        }
    }
    recent.clear();
}

}  // namespace velkor
