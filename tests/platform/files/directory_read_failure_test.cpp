// A directory that cannot be read to its end: readdir failing part-way, as EOVERFLOW does
// for a 32-bit build on a file system with 64-bit inode numbers or hashes, or EIO on a
// failing card. The lookup that needed the listing fails with the system's reason; it
// never takes the listing as ended and finds nothing, which would miss a file spelled in
// another case, or create a second one beside it.
#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/files/posix_file_system.hpp"
#include "support/temp_dir.hpp"

namespace {

// While non-zero, readdir gives one entry of a directory and then fails with this errno.
int readdirFailure = 0;
bool entryGiven = false;

}  // namespace

// The program's readdir calls come here in this test program and go on to the C
// library's, which a 32-bit build with 64-bit file offsets names readdir64.
extern "C" dirent* readdir(DIR* stream) {
#ifdef __USE_FILE_OFFSET64
    static void* const next = ::dlsym(RTLD_NEXT, "readdir64");
#else
    static void* const next = ::dlsym(RTLD_NEXT, "readdir");
#endif
    if (readdirFailure != 0 && entryGiven) {
        errno = readdirFailure;
        return nullptr;
    }
    entryGiven = true;
    return reinterpret_cast<dirent* (*)(DIR*)>(next)(stream);
}

namespace velkor {
namespace {

using test::TempDir;

class DirectoryReadFailure : public ::testing::Test {
protected:
    DirectoryReadFailure() {
        dir.write("Velk.001", "configuration");
        dir.write("Mail/Bb102.Msg", "body");
    }
    ~DirectoryReadFailure() override { readdirFailure = 0; }

    // Each case in a file system of its own, so that no listing is at hand already.
    FailureCode failing(int error, const std::function<FsResult(PosixFileSystem&)>& operation) {
        PosixFileSystem files(DriveMap{{{'C', dir.path()}}});
        readdirFailure = error;
        entryGiven = false;
        const FailureCode code = operation(files).code;
        readdirFailure = 0;
        return code;
    }

    TempDir dir;
};

TEST_F(DirectoryReadFailure, FailsTheLookupWithTheSystemsReason) {
    const auto open = [](std::string_view dosPath, OpenMode mode) {
        return [=](PosixFileSystem& files) {
            FileHandle file;
            return files.open(dosPath, mode, file);
        };
    };
    const auto hostPath = [](std::string_view dosPath) {
        return [=](PosixFileSystem& files) {
            std::string path;
            return files.hostPath(dosPath, path);
        };
    };
    const struct {
        const char* what;
        int error;
        std::function<FsResult(PosixFileSystem&)> operation;
        FailureCode code;
    } cases[] = {
        {"read VELK.001", EOVERFLOW, open("C:\\VELK.001", OpenMode::readExisting),
         FailureCode::deviceIoError},
        {"read VELK.001", EIO, open("C:\\VELK.001", OpenMode::readExisting),
         FailureCode::deviceIoError},
        {"read VELK.001", EACCES, open("C:\\VELK.001", OpenMode::readExisting),
         FailureCode::pathFileAccessError},
        {"create VELK.001", EOVERFLOW, open("C:\\VELK.001", OpenMode::readCreate),
         FailureCode::deviceIoError},
        {"empty VELK.001", EOVERFLOW, open("C:\\VELK.001", OpenMode::writeTruncate),
         FailureCode::deviceIoError},
        {"a directory on the way", EOVERFLOW, open("C:\\MAIL\\BB102.MSG", OpenMode::readExisting),
         FailureCode::deviceIoError},
        {"host path of VELK.001", EOVERFLOW, hostPath("C:\\VELK.001"), FailureCode::deviceIoError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failing(c.error, c.operation), c.code) << c.what << ", errno " << c.error;
    }
    // Nothing was made beside the files spelled in another case, nor emptied.
    EXPECT_FALSE(dir.exists("VELK.001"));
    EXPECT_EQ(dir.read("Velk.001"), "configuration");

    // The directory read whole again: each lookup finds its file.
    for (const auto& c : cases) {
        EXPECT_EQ(failing(0, c.operation), FailureCode::none) << c.what;
    }
    EXPECT_EQ(dir.read("Velk.001"), "");  // emptied by the writeTruncate case
    EXPECT_FALSE(dir.exists("VELK.001"));
}

}  // namespace
}  // namespace velkor
