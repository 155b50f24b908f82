#include "platform/consoles/cursor_query.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velkor {

namespace {

long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One byte from fd within the time left before deadline; false on none.
bool readByteBefore(int fd, long long deadline, char& byte) {
    while (true) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            return false;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return n == 1;
    }
}

// Reads a decimal number ended by terminator; false on anything else.
bool readNumber(int fd, long long deadline, char terminator, int& number) {
    number = 0;
    int digits = 0;
    char byte = 0;
    while (readByteBefore(fd, deadline, byte)) {
        if (byte >= '0' && byte <= '9' && digits < 6) {
            number = number * 10 + (byte - '0');
            ++digits;
        } else {
            return byte == terminator && digits > 0;
        }
    }
    return false;
}

// The terminal in non-canonical mode without echo while the answer is read, so that it
// arrives at once and does not show on the screen.
class RawModeWhileReading {
public:
    explicit RawModeWhileReading(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
        }
    }
    ~RawModeWhileReading() {
        if (active_) {
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    RawModeWhileReading(const RawModeWhileReading&) = delete;
    RawModeWhileReading& operator=(const RawModeWhileReading&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

void sendQuery(int fd) {
    constexpr std::string_view query = "\x1b[6n";
    while (::write(fd, query.data(), query.size()) < 0 && errno == EINTR) {
    }
}

// Skips whatever comes before the ESC [ of the answer (keys typed ahead).
bool awaitReply(int fd, CursorPos& pos) {
    const long long deadline = monotonicMs() + cursorReplyTimeoutMs;
    char byte = 0;
    bool sawEscape = false;
    while (readByteBefore(fd, deadline, byte)) {
        if (sawEscape && byte == '[') {
            return readNumber(fd, deadline, ';', pos.row) &&
                   readNumber(fd, deadline, 'R', pos.col) && pos.row >= 1 && pos.col >= 1;
        }
        sawEscape = byte == '\x1b';
    }
    return false;
}

}  // namespace

std::optional<CursorPos> askCursorPosition(int inputFd, int outputFd) {
    if (inputFd < 0) {
        return std::nullopt;
    }
    RawModeWhileReading raw(inputFd);
    sendQuery(outputFd);
    CursorPos pos;
    if (!awaitReply(inputFd, pos)) {
        return std::nullopt;
    }
    return pos;
}

}  // namespace velkor
