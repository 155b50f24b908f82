#pragma once
// The content of a generated message base: callsigns, addresses, subjects, routing lines
// and message text, all drawn from one seeded generator so that a seed always gives the
// same bytes on every platform.

#include <cstdint>
#include <string>
#include <vector>

namespace genbase {

// A small seeded generator (splitmix64); its numbers do not depend on the library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A whole number from low to high, both included.
    int between(int low, int high);
    // True with the probability share (0 to 1).
    bool chance(double share);
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(between(0, static_cast<int>(items.size()) - 1))];
    }

private:
    std::uint64_t state_;
};

// A callsign of at most 6 characters, e.g. "KB1XYZ".
std::string callsign(Random& random);
// A subject of a bulletin or a private message.
std::string subject(Random& random);
// k routing lines, each ended by CR LF, newest first; the last names the originating BBS.
std::string routingLines(Random& random, int k, int msgNumber, const std::string& fromCall);
// Message text of textBytes bytes (at least a few), in CR LF lines, starting with an empty
// line below the routing lines.
std::string messageText(Random& random, int textBytes);

// Addressees and "@" addresses of bulletins.
const std::vector<std::string>& bulletinAddressees();
const std::vector<std::string>& bulletinAreas();

}  // namespace genbase
