#include "strip/strip_fixture.hpp"

#include "strip/body_batch.hpp"
#include "support/message_base.hpp"

namespace velkor::test {

StripFixture::StripFixture() {
    fs.makeDir("MSG");
    run.params.bbsCall = "N0CALL";
    run.params.hierAddress = ".#REG.ST.USA.NA";
    run.params.bodyDir = "MSG\\";
    run.params.indexFile = "MSGS.IDX";
}

StripOutcome StripFixture::strip(const Text& msgNumberText) {
    StripOutcome outcome = prepareStrippedBody(run, msgNumberText);
    if (outcome.stripped) {
        BodyBatch batch(fs, BatchLimits{.bodies = 1});
        batch.add(run, BodyBatch::Body{outcome, IndexRecord{}, 1,
                                       reportFactsOf(msgNumberText, outcome.headersRemoved,
                                                     StripConfig{}, "", "")});
    }
    return outcome;
}

void StripFixture::writeBody(int number, std::string_view bytes) {
    fs.write("MSG/" + bodyFileName(number), bytes);
}

std::string StripFixture::bodyOf(int number) const {
    return fs.read("MSG/" + bodyFileName(number));
}

std::string StripFixture::bodyDirListing() const {
    std::string listing;
    for (const std::string& name : fs.list("MSG")) {
        listing += name + "\n";
    }
    return listing;
}

}  // namespace velkor::test
