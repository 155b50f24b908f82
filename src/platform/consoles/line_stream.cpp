/*
 * Gathers written characters in line_ and passes them to the sink at each newline. Flushing hands
 * nothing over; an unfinished line waits for its newline or the destructor.
 */
#include "platform/consoles/line_stream.hpp"

#include <utility>

namespace velkor {

LineStream::LineStream(LineSink sink) : std::ostream(nullptr), buffer_(std::move(sink)) {
    // The base is constructed before buffer_ exists, so the buffer is attached here, which also
    // clears the error state a null buffer sets.
    rdbuf(&buffer_);
}

LineStream::~LineStream() {
    buffer_.handOverRest();
}

void LineStream::LineBuffer::put(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    sink_(std::exchange(line_, std::string()));
}

void LineStream::LineBuffer::handOverRest() {
    if (!line_.empty()) {
        sink_(std::exchange(line_, std::string()));
    }
}

LineStream::LineBuffer::int_type LineStream::LineBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        put(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
}

std::streamsize LineStream::LineBuffer::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        put(text[i]);
    }
    return count;
}

}  // namespace velkor
