#include "strip/strip_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/message_base.hpp"

namespace velkor::test {

StripFixture::StripFixture() {
    dir.makeDir("MSG");
    run.params.bbsCall = "N0CALL";
    run.params.hierAddress = ".#REG.ST.USA.NA";
    run.params.bodyDir = "MSG\\";
}

void StripFixture::writeBody(int number, std::string_view bytes) const {
    dir.write("MSG/" + bodyFileName(number), bytes);
}

std::string StripFixture::bodyOf(int number) const {
    return dir.read("MSG/" + bodyFileName(number));
}

std::string StripFixture::bodyDirListing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.pathOf("MSG"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
        listing += name + "\n";
    }
    return listing;
}

}  // namespace velkor::test
