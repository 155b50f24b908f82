#pragma once
// An output stream that hands each line written to it, without its line end, to a
// function: lines of text that go to a console rather than to a file.

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace velkor {

class LineStream : public std::ostream {
public:
    using LineSink = std::function<void(std::string_view line)>;

    explicit LineStream(LineSink sink);
    // A last line without its line end is handed over too.
    ~LineStream() override;
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

private:
    class LineBuffer : public std::streambuf {
    public:
        explicit LineBuffer(LineSink sink) : sink_(std::move(sink)) {}
        void handOverRest();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

    private:
        void put(char c);

        LineSink sink_;
        std::string line_;
    };

    LineBuffer buffer_;
};

}  // namespace velkor
