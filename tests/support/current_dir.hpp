#pragma once
// Makes a directory the current one for the lifetime of the object.

#include <string>

namespace velkor::test {

class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::string previous_;
};

}  // namespace velkor::test
