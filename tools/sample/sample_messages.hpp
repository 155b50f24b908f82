#pragma once
// The forty messages of the sample base, numbered 4801 to 4840 in the order the BBS
// received them.

#include <string>
#include <vector>

namespace sample {

struct SampleMessage {
    int number = 0;
    char type = 'B';  // B bulletin, P private, T traffic
    int status = 0;   // above 33 the scan passes the message over (40: killed)
    std::string to, at, from, subject;
    int hops = 3;      // routing lines on the body
    std::string text;  // the message text below the routing lines, lines ended by "\n"
};

const std::vector<SampleMessage>& sampleMessages();

}  // namespace sample
