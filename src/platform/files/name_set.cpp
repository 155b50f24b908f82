#include "platform/files/name_set.hpp"

#include <algorithm>

#include "platform/files/name_rule.hpp"

namespace velkor {

bool NameSet::KeyThenName::operator()(std::string_view a, std::string_view b) const {
    const int keys = compareNameKeys(a, b);
    return keys != 0 ? keys < 0 : a < b;
}

bool NameSet::KeyThenName::operator()(const KeyOf& a, std::string_view b) const {
    return compareNameKeys(a.name, b) < 0;
}

bool NameSet::KeyThenName::operator()(std::string_view a, const KeyOf& b) const {
    return compareNameKeys(a, b.name) < 0;
}

void NameSet::take(std::string_view name) {
    sorted_.push_back(static_cast<std::uint32_t>(names_.size()));
    names_.append(name);
    names_ += '\0';
}

std::string_view NameSet::nameAt(std::uint32_t offset) const {
    return std::string_view(names_.data() + offset);
}

void NameSet::seal() {
    std::sort(sorted_.begin(), sorted_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return KeyThenName{}(nameAt(a), nameAt(b));
    });
    sorted_.shrink_to_fit();
    names_.shrink_to_fit();
}

std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator>
NameSet::withKeyOf(std::string_view name) const {
    const auto first = std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t at) {
        return compareNameKeys(nameAt(at), name) < 0;
    });
    const auto last = std::partition_point(first, sorted_.end(), [&](std::uint32_t at) {
        return compareNameKeys(nameAt(at), name) == 0;
    });
    return {first, last};
}

bool NameSet::read(const std::string& name) const {
    const auto [first, last] = withKeyOf(name);
    return std::any_of(first, last, [&](std::uint32_t at) { return nameAt(at) == name; });
}

void NameSet::add(const std::string& name) {
    if (read(name)) {
        removed_.erase(name);
    } else {
        added_.insert(name);
    }
}

void NameSet::remove(const std::string& name) {
    if (added_.erase(name) == 0 && read(name)) {
        removed_.insert(name);
    }
}

std::string NameSet::winnerFor(std::string_view component) const {
    std::string found;
    const auto [first, last] = withKeyOf(component);
    for (auto at = first; at != last; ++at) {
        std::string name(nameAt(*at));
        if (!removed_.contains(name)) {
            found = std::move(name);
            break;
        }
    }
    const auto made = added_.lower_bound(KeyOf{component});
    if (made != added_.end() && compareNameKeys(*made, component) == 0 && winsOver(*made, found)) {
        found = *made;
    }
    return found;
}

}  // namespace velkor
