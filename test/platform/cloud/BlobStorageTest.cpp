#include "platform/cloud/FaultInjectingBlobStorage.h"
#include "platform/cloud/LocalBlobStorage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
using namespace platform::cloud;
using runtime::Task;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Every regular file below `folder`, relative to it.
std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

class BlobStorageTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    fs::path folder;
    fs::path blobFolder;
    std::shared_ptr<LocalBlobStorage> blobs;
    // Bytes that text handling would damage: a zero byte, a CR LF pair, a high byte.
    const std::string audio = std::string("RIFF\0\0\r\n\xff WAVE", 14);

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "blob-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        blobFolder = folder / "blobs";
        blobs = LocalBlobStorage::open(blobFolder, clock, folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    template <class T>
    T await(Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }
    // The error code a task ends with, or nothing when it succeeds.
    template <class T>
    std::optional<CloudError::Code> failure(Task<T> task) {
        try {
            runtime::runBlocking(loop, std::move(task));
        } catch (const CloudError& e) {
            return e.code;
        }
        return std::nullopt;
    }
};

}  // namespace

// Only plain names reach the disk: "audio/<id>.wav" and "Profile_images/<userID>" pass, and no
// id can climb out of its folder, hide a second segment or carry an odd character.
TEST_F(BlobStorageTest, OnlyPlainPathsAndContentTypesAreAcceptedAndABadOneWritesNothing) {
    for (const char* path : {"audio/Ab3_x-9.wav", "Profile_images/uid_42-A", "one", "a/b/c/d/e/f/g/h"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(isValidBlobPath(path));
    }
    const std::string longName(129, 'a');
    const std::vector<std::string> badPaths = {
        "", "/audio/a.wav", "audio/", "audio//a.wav", "../a.wav", "audio/../a.wav", "audio/..", "audio/./a",
        "audio/a.b.wav", "audio/.wav", "audio/a.", "audio/a b.wav", "audio/a%2F.wav", "audio\\a.wav",
        "audio/\xc3\xa9.wav", std::string("audio/a\0.wav", 12), "audio/a.wav/x", "audio/" + longName,
        "audio/a." + std::string(17, 'w'), "a/b/c/d/e/f/g/h/i"};
    for (const std::string& path : badPaths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(isValidBlobPath(path));
        EXPECT_EQ(failure(blobs->put(path, audio, "audio/wav")), CloudError::Code::invalidArgument);
        EXPECT_EQ(failure(blobs->download(path, folder / "out.wav")), CloudError::Code::invalidArgument);
        EXPECT_EQ(failure(blobs->remove(path)), CloudError::Code::invalidArgument);
    }

    struct Case { std::string type; bool ok; };
    for (const Case& c : {Case{"audio/wav", true}, Case{"image/jpeg; quality=high", true}, Case{"", false},
                          Case{"audio", false}, Case{"audio/", false}, Case{"audio /wav", false},
                          Case{"audio/wav\r\nX-Injected: 1", false}, Case{"audio/w\xc3\xa4v", false},
                          Case{"a/" + std::string(254, 'b'), false}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(isValidContentType(c.type), c.ok);
        if (!c.ok) {
            EXPECT_EQ(failure(blobs->put("audio/E1.wav", audio, c.type)), CloudError::Code::invalidArgument);
        }
    }
    EXPECT_EQ(filesUnder(blobFolder), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder / "out.wav"));
}

// An object goes in, reads back byte for byte through all three ways out, is replaced whole, and
// once removed is missing for every operation.
TEST_F(BlobStorageTest, StoresReadsReplacesAndRemovesAnObject) {
    const Date first = clock->now();
    BlobMetadata stored = await(blobs->put("audio/E1.wav", audio, "audio/wav"));
    EXPECT_EQ(stored, (BlobMetadata{"audio/E1.wav", "audio/wav", audio.size(), first}));
    EXPECT_EQ(await(blobs->metadata("audio/E1.wav")), stored);

    await(blobs->download("audio/E1.wav", folder / "E1.wav"));
    EXPECT_EQ(readFile(folder / "E1.wav"), audio);

    const std::string url = await(blobs->downloadURL("audio/E1.wav"));
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_EQ(readFile(url.substr(7)), audio);

    clock->advance(std::chrono::minutes{5});
    writeFile(folder / "photo.jpg", "JPEG bytes");
    BlobMetadata replaced = await(blobs->putFile("audio/E1.wav", folder / "photo.jpg", "image/jpeg"));
    EXPECT_EQ(replaced, (BlobMetadata{"audio/E1.wav", "image/jpeg", 10, clock->now()}));
    await(blobs->download("audio/E1.wav", folder / "E1.wav"));
    EXPECT_EQ(readFile(folder / "E1.wav"), "JPEG bytes");

    await(blobs->remove("audio/E1.wav"));
    EXPECT_EQ(failure(blobs->metadata("audio/E1.wav")), CloudError::Code::notFound);
    EXPECT_EQ(failure(blobs->downloadURL("audio/E1.wav")), CloudError::Code::notFound);
    EXPECT_EQ(failure(blobs->download("audio/E1.wav", folder / "E1.wav")), CloudError::Code::notFound);
    EXPECT_EQ(failure(blobs->remove("audio/E1.wav")), CloudError::Code::notFound);
    EXPECT_EQ(readFile(folder / "E1.wav"), "JPEG bytes");  // a failed download leaves the file alone
}

// Failures lose nothing: the stored object and the destination file keep their content, and no
// temporary file is left behind anywhere.
TEST_F(BlobStorageTest, FailedPutsAndDownloadsLeaveEverythingAsItWas) {
    await(blobs->put("Profile_images/u1", "old photo", "image/jpeg"));
    writeFile(folder / "kept.jpg", "kept");

    EXPECT_EQ(failure(blobs->putFile("Profile_images/u1", folder / "missing.jpg", "image/png")),
              CloudError::Code::invalidArgument);
    EXPECT_EQ(failure(blobs->putFile("Profile_images/u1", folder, "image/png")), CloudError::Code::invalidArgument);
    // An object cannot sit where a folder of objects is, nor inside another object.
    await(blobs->put("audio/E1.wav", audio, "audio/wav"));
    EXPECT_EQ(failure(blobs->put("audio", "x", "text/plain")), CloudError::Code::failedPrecondition);
    EXPECT_EQ(failure(blobs->put("Profile_images/u1/x", "x", "text/plain")), CloudError::Code::failedPrecondition);
    EXPECT_EQ(await(blobs->metadata("Profile_images/u1")).contentType, "image/jpeg");

    EXPECT_EQ(failure(blobs->download("Profile_images/u2", folder / "kept.jpg")), CloudError::Code::notFound);
    EXPECT_EQ(failure(blobs->download("Profile_images/u1", folder / "no-such-folder" / "x.jpg")),
              CloudError::Code::unavailable);
    EXPECT_EQ(readFile(folder / "kept.jpg"), "kept");

    await(blobs->download("Profile_images/u1", folder / "kept.jpg"));
    EXPECT_EQ(readFile(folder / "kept.jpg"), "old photo");
    EXPECT_EQ(filesUnder(folder), (std::vector<std::string>{"blobs/meta/Profile_images/u1.json",
                                                            "blobs/meta/audio/E1.wav.json",
                                                            "blobs/objects/Profile_images/u1",
                                                            "blobs/objects/audio/E1.wav", "kept.jpg"}));
}

// A download lands in the owner's folder or nowhere: an absolute name elsewhere, a way out through
// "..", a link out of the folder and a name cut short by a NUL byte are refused before anything
// is written. Relative names are taken inside the folder.
TEST_F(BlobStorageTest, DownloadsOnlyIntoTheOwnersFolder) {
    const fs::path owned = folder / "owned";
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(owned);
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, owned / "link");
    blobs = LocalBlobStorage::open(blobFolder, clock, owned);
    await(blobs->put("audio/E1.wav", audio, "audio/wav"));
    const std::vector<fs::path> refused = {
        "/etc/x", "../x", owned / ".." / "x", elsewhere / "x", owned / "link" / "x", "link/x", "a/../../x",
        owned, ".", "", fs::path(std::string("E1.wav\0/../../x", 16)), owned / std::string("x\0y", 3)};
    for (const fs::path& destination : refused) {
        SCOPED_TRACE(destination.native());
        EXPECT_EQ(failure(blobs->download("audio/E1.wav", destination)), CloudError::Code::invalidArgument);
    }
    fs::remove(owned / "link");
    EXPECT_EQ(filesUnder(folder), (std::vector<std::string>{"blobs/meta/audio/E1.wav.json", "blobs/objects/audio/E1.wav"}));

    await(blobs->download("audio/E1.wav", "E1.wav"));
    await(blobs->download("audio/E1.wav", owned / "sub" / ".." / "E2.wav"));
    EXPECT_EQ(readFile(owned / "E1.wav"), audio);
    EXPECT_EQ(readFile(owned / "E2.wav"), audio);
}

// Objects outlive the storage object; a damaged metadata file costs the content type, not the
// object; leftovers of an interrupted write are cleared at the next open.
TEST_F(BlobStorageTest, ObjectsSurviveReopeningAndDamagedMetadataFallsBackToDefaults) {
    await(blobs->put("audio/E1.wav", audio, "audio/wav"));
    await(blobs->put("audio/E2.wav", "two", "audio/wav"));
    writeFile(blobFolder / "meta" / "audio" / "E2.wav.json", "{\"contentType\": 7");
    writeFile(blobFolder / "tmp" / "interrupted.data", "half");

    blobs = LocalBlobStorage::open(blobFolder, clock, folder);
    EXPECT_EQ(await(blobs->metadata("audio/E1.wav")).contentType, "audio/wav");
    BlobMetadata damaged = await(blobs->metadata("audio/E2.wav"));
    EXPECT_EQ(damaged.contentType, "application/octet-stream");
    EXPECT_EQ(damaged.size, 3u);
    EXPECT_FALSE(fs::exists(blobFolder / "tmp" / "interrupted.data"));
}

TEST_F(BlobStorageTest, AnInjectedFailureNeverReachesTheWrappedStorage) {
    auto faulty = FaultInjectingBlobStorage::create(blobs);
    using Operation = FaultInjectingBlobStorage::Operation;
    faulty->failNext(Operation::put, CloudError(CloudError::Code::unavailable, "offline"));
    EXPECT_EQ(failure(faulty->putFile("audio/E1.wav", folder / "none.wav", "audio/wav")), CloudError::Code::unavailable);
    EXPECT_EQ(failure(faulty->metadata("audio/E1.wav")), CloudError::Code::notFound);
    EXPECT_EQ(failure(faulty->put("audio/E1.wav", audio, "audio/wav")), std::nullopt);
    EXPECT_EQ(faulty->calls(Operation::put), 2u);
}
