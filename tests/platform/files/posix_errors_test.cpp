// What the host's errors are told as: the code of the file operation that failed.
#include "platform/files/posix_errors.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(PosixErrorsTest, EachHostErrorHasItsCode) {
    const struct {
        int error;
        FailureCode code;
    } cases[] = {
        {0, FailureCode::none},
        {ENOENT, FailureCode::fileNotFound},
        {ENOTDIR, FailureCode::pathNotFound},
        {ENAMETOOLONG, FailureCode::badFileName},
        {EROFS, FailureCode::permissionDenied},
        {EACCES, FailureCode::pathFileAccessError},
        {ENOSPC, FailureCode::diskFull},
        {EMFILE, FailureCode::tooManyFiles},
        {ENODEV, FailureCode::deviceUnavailable},
        {ENOMEDIUM, FailureCode::diskNotReady},
        {EMEDIUMTYPE, FailureCode::diskMediaError},
        {EIO, FailureCode::deviceIoError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCodeForErrno(c.error), c.code) << c.error;
    }
}

}  // namespace
}  // namespace velkor
