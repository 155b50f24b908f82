#pragma once
// The host BBS's settings read from PARMS.BB. Upper case, trimmed, empty when missing.

#include "core/text.hpp"

namespace velkor {

struct HostParams {
    Text homeDir{};      // ;VELKOR_DIR: prefix of configuration and log file names
    Text bbsCall{};      // BB_SIGN
    Text indexFile{};    // MSG_FILE
    Text bodyDir{};      // MSG_DIR: prefix of body file names
    Text hierAddress{};  // BB_HIER_ADDR, always beginning with "." when its line is present
    bool operator==(const HostParams&) const = default;
};

}  // namespace velkor
