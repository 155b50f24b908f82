#pragma once
// The routing stacks of the sample base: a made-up network of BBSes, and for each
// message the "R:" lines that forwarding through it would have put on the body, newest
// first and the originating BBS's line last.

#include <string>
#include <vector>

namespace sample {

// The sample BBS itself: the top routing line of every message is its own.
inline constexpr const char* ownCall = "N6BBSX";
inline constexpr const char* ownHier = "#NCA.CA.USA.NOAM";

// The routing lines of message number (each with CR LF), hops of them, the last one
// written by a BBS in the sender's call district. The same arguments give the same lines.
std::string routingStack(int number, int hops, const std::string& senderCall);

// The bulletin ID that the originating BBS of the message gave it ("12345_K1ABLE").
std::string bulletinId(int number, const std::string& senderCall);

}  // namespace sample
