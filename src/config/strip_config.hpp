#pragma once
// One configuration file as read: its header values, its stored key lines (the file is
// written anew from them) and its search sections.

#include <vector>

#include "core/text.hpp"

namespace velkor {

constexpr int maxSections = 50;
constexpr int maxNostripCalls = 25;

struct SearchSection {
    Text lookOneLine;
    Text stripTypeLine;
    Text nostripListLine;
    std::vector<Text> subjectItems;  // 0 to 10; the first five are tried
    std::vector<Text> typeItems;     // 0 to 10; the first five are tried
    std::vector<Text> nostripCalls;  // 0 to 25; an entry can be empty
    Text missingNostripList;         // what the last NOSTRIP_LIST line names, when there is no such
                                     // file: the reader then abandons the configuration
    bool operator==(const SearchSection&) const = default;
};

struct StripConfig {
    Text configPath;
    float lastMsg = 0;
    float stripSize = 0;
    Text leftAddr;
    bool leftExact = false;
    Text rightAddr;
    bool rightExact = false;
    Text lastMsgLine;
    Text stripSizeLine;
    Text leftAddrLine;
    Text rightAddrLine;
    std::vector<SearchSection> sections;
    bool operator==(const StripConfig&) const = default;
};

}  // namespace velkor
