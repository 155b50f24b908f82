#pragma once
// The names of a few recently read directories, so that a DOS name that matches a name on
// disk only without regard to case is found without reading a
// directory of tens of thousands of message bodies again for every file.
//
// A listing is used only while the directory's identity and change times are what they
// were when it was read. A name it yields is checked on disk before it is used, and a name
// it does not know makes it read the directory afresh, so a file that has just come or
// gone is never missed or invented.

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velkor {

// dir/name, without doubling a separator; "." as dir gives name alone.
std::string joinHostPath(std::string_view dir, std::string_view name);

class DirectoryListings {
public:
    // The on-disk name in the Linux directory dir that the name component stands for
    // (equal without regard to ASCII case, and nothing else), or empty. error is the errno
    // of a directory that could not be read to its end, else 0.
    std::string find(const std::string& dir, std::string_view component, int& error);

    // The program itself made or removed name in dir: keep a cached listing current.
    void added(const std::string& dir, const std::string& name);
    void removed(const std::string& dir, const std::string& name);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
        // False when dir is no directory that can be examined.
        bool read(const std::string& dir);
    };
    struct Listing {
        std::string dir;
        Stamp stamp;
        std::unordered_map<std::string, std::string> byUpperName;
        void add(const std::string& name);
        void remove(const std::string& name);
        std::string match(std::string_view component) const;
    };

    static constexpr std::size_t maxListings = 4;
    static constexpr std::size_t maxNames = 250000;

    Listing* cached(const std::string& dir, const Stamp& stamp);
    Listing* readAfresh(const std::string& dir, const Stamp& stamp, int& error);
    void restamp(Listing& listing);
    Listing* lookup(const std::string& dir);

    std::vector<Listing> listings_;  // most recently read first
    Listing uncached_;               // a directory too large to keep
};

}  // namespace velkor
