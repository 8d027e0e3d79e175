/*
 * Tests qen::File against the standard library: each test works in its own temporary directory,
 * creating and reading files with std::ofstream and std::ifstream as a reference. The tests check
 * open modes and how the File's flags behave as positions move. A read that runs past the end sets
 * both eof and fail, while reaching the end exactly sets neither. A later successful open leaves
 * earlier flags set until clear() is called. For seek, the second argument picks the read position
 * over the write position, and the third makes the offset relative to the current position.
 */
#include "src/core/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Bytes 0..119, so every byte tells its own position.
std::string counting(int size) {
    // Byte i holds the value i, so any byte read back shows the offset it came from.
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// Every test works on files of its own in a fresh temporary directory.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file_test.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the writable buffer of pattern is
        // passed; a null result fails SetUp and stops the test.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
    }
    // remove_all deletes the directory together with every file a test left in it.
    void TearDown() override { fs::remove_all(m_directory); }

    std::string path(const char* name) const { return (m_directory / name).string(); }

    // Writes and reads with the standard library, independently of qen::File.
    std::string make(const char* name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string contents(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        // istreambuf_iterator reads raw bytes, including zero bytes, without skipping whitespace.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_directory;
};

TEST_F(FileTest, OpenModesKeepCreateOrTruncate) {
    const struct {
        const char* name;
        bool exists;
        bool write;
        bool opens;
        const char* after; // the file's bytes afterwards; null when it must not exist
    } cases[] = {
        {"read existing", true, false, true, "kept"},
        {"write existing", true, true, true, ""},
        {"write new", false, true, true, ""},
        {"read missing", false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        if (c.exists) make(c.name, "kept");
        // Output on stdout and stderr is captured because opening must print nothing, even when it
        // fails.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            // The File lives only inside this block, so it is closed before the checks below look
            // at whether the file exists and what it holds.
            qen::File f(file.c_str(), c.write);
            EXPECT_EQ(f.open(), c.opens);
            EXPECT_EQ(f.fail(), !c.opens);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Opening for writing creates a missing file and empties an existing one, while a failed
        // read leaves no file behind.
        ASSERT_EQ(fs::exists(file), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(contents(file), c.after);
        }
    }
}

TEST_F(FileTest, WrittenBytesReachTheFileWhenItCloses) {
    const std::string file = path("out");
    {
        qen::File f(file.c_str(), true);
        EXPECT_EQ(f.write("abc", 3), 3);
        EXPECT_EQ(f.write("defg", 4), 4);
        // position(false) is the write position, 3 + 4 = 7 after the two writes.
        EXPECT_EQ(f.position(false), 7);
    }
    EXPECT_EQ(contents(file), "abcdefg");
}

TEST_F(FileTest, WriteToAFileOpenForReadingWritesNothing) {
    const std::string file = make("in", "abc");
    qen::File f(file.c_str(), false);
    // A File opened for reading refuses writes and returns 0 bytes written, so the file keeps
    // "abc".
    EXPECT_EQ(f.write("xyz", 3), 0);
    f.close();
    EXPECT_EQ(contents(file), "abc");
}

TEST_F(FileTest, ReadReturnsWhatWasThereAndFlagsTheEnd) {
    const std::string bytes = counting(120);
    const std::string file = make("data", bytes);
    const struct {
        int from, count, expected;
        bool atEnd;
    } cases[] = {
        {0, 10, 10, false},
        {0, 120, 120, false}, // reaching the end exactly is not running into it
        {90, 100, 30, true},
        {120, 1, 0, true},
        {5, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.count << " at " << c.from);
        qen::File f(file.c_str(), false);
        f.seek(c.from, true, false);
        std::string buffer(200, '?');
        EXPECT_EQ(f.read(buffer.data(), c.count), c.expected);
        EXPECT_EQ(buffer.substr(0, c.expected), bytes.substr(c.from, c.expected));
        // The buffer starts filled with '?', so this checks that read wrote no more bytes than it
        // returned.
        EXPECT_EQ(buffer[c.expected], '?');
        EXPECT_EQ(f.eof(), c.atEnd);
        EXPECT_EQ(f.fail(), c.atEnd);
    }
}

TEST_F(FileTest, LengthKeepsTheReadPosition) {
    const std::string file = make("data", counting(120));
    qen::File f(file.c_str(), false);
    // length() must not move the read position: after seeking to 10, the next get still returns
    // byte 10.
    f.seek(10, true, false);
    EXPECT_EQ(f.length(), 120);
    EXPECT_EQ(f.position(true), 10);
    EXPECT_EQ(f.get(), 10);
}

TEST_F(FileTest, LengthAfterAReadRanIntoTheEndKeepsTheFlags) {
    const std::string file = make("data", counting(120));
    qen::File f(file.c_str(), false);
    char buffer[200];
    ASSERT_EQ(f.read(buffer, 200), 120);
    EXPECT_EQ(f.length(), 120);
    EXPECT_TRUE(f.eof());
    EXPECT_TRUE(f.fail());
}

TEST_F(FileTest, PositionAfterAReadRanIntoTheEndIsTheSizeAndKeepsTheFlags) {
    const std::string file = make("data", counting(120));
    qen::File f(file.c_str(), false);
    char buffer[200];
    ASSERT_EQ(f.read(buffer, 200), 120);
    EXPECT_EQ(f.position(true), 120);
    EXPECT_TRUE(f.eof());
    EXPECT_TRUE(f.fail());
}

// A sparse file: past 4 GiB on disk costs nothing, and 32 bits would wrap.
TEST_F(FileTest, SizesAndPositionsPastFourGibibytes) {
    const int64_t size = (int64_t(1) << 32) + 10;
    // resize_file extends the empty file to 2^32 + 10 bytes without writing data, and "end" is
    // then written at its last three bytes.
    const std::string file = make("huge", "");
    fs::resize_file(file, static_cast<uintmax_t>(size));
    {
        std::fstream poke(file, std::ios::in | std::ios::out | std::ios::binary);
        poke.seekp(size - 3);
        poke << "end";
    }
    qen::File f(file.c_str(), false);
    EXPECT_EQ(f.length(), size);
    f.seek(size - 3, true, false);
    EXPECT_EQ(f.position(true), size - 3);
    EXPECT_EQ(f.get(), 'e');
    // After reading 'e' the position is size - 2, and moving back by size - 5 lands on 3, a value
    // that needs more than 32 bits along the way.
    f.seek(-(size - 5), true, true);
    EXPECT_EQ(f.position(true), 3);
}

TEST_F(FileTest, LengthWhileWritingCountsWhatWasWrittenAndLetsWritingGoOn) {
    const std::string file = path("out");
    {
        qen::File f(file.c_str(), true);
        f.write("12345", 5);
        // While writing, length() counts what has been written so far (5, then 8), and later
        // writes still append.
        EXPECT_EQ(f.length(), 5);
        f.write("678", 3);
        EXPECT_EQ(f.length(), 8);
    }
    EXPECT_EQ(contents(file), "12345678");
}

TEST_F(FileTest, LengthOfAFileThatDidNotOpenIsZero) {
    qen::File f(path("missing").c_str(), false);
    EXPECT_EQ(f.length(), 0);
}

// Worked trace: peek returns 6 without moving, get returns 6 and then 7, unget steps back so 7
// comes again, and a relative seek of 10 from 8 reaches 18.
TEST_F(FileTest, SeekGetPeekAndUnget) {
    const std::string file = make("data", counting(120));
    qen::File f(file.c_str(), false);
    f.seek(6, true, false);
    EXPECT_EQ(f.peek(), 6);
    EXPECT_EQ(f.get(), 6);
    EXPECT_EQ(f.get(), 7);
    f.unget();
    EXPECT_EQ(f.get(), 7);
    f.seek(10, true, true);
    EXPECT_EQ(f.position(true), 18);
    EXPECT_EQ(f.get(), 18);
    f.seek(-4, true, true);
    // After reading 18 the position is 19, and a relative seek of -4 gives 15.
    EXPECT_EQ(f.get(), 15);
}

TEST_F(FileTest, GetAtTheEndFlagsIt) {
    const std::string file = make("data", "x");
    qen::File f(file.c_str(), false);
    EXPECT_EQ(f.get(), 'x');
    // Reading the last byte does not set eof; only the next get, past the end, does.
    EXPECT_FALSE(f.eof());
    f.get();
    EXPECT_TRUE(f.eof());
}

TEST_F(FileTest, SeekMovesTheWritePosition) {
    const std::string file = path("out");
    {
        qen::File f(file.c_str(), true);
        f.write("abcdef", 6);
        // Worked trace: "abcdef" leaves the write position at 6, an absolute seek to 2 lets XY
        // overwrite "cd", and a relative seek of 1 from 4 lets Z overwrite 'f'. The file stays 6
        // bytes long.
        f.seek(2, false, false);
        f.write("XY", 2);
        EXPECT_EQ(f.position(false), 4);
        f.seek(1, false, true);
        f.write("Z", 1);
    }
    EXPECT_EQ(contents(file), "abXYeZ");
}

TEST_F(FileTest, LineEndsAreNeitherAddedNorRemoved) {
    const std::string bytes = "a\r\nb\nc\r";
    const std::string file = path("text");
    {
        qen::File f(file.c_str(), true);
        f.write(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The file is handled in binary, so "\r\n" and a lone '\r' are kept as written and the length
    // is 7.
    EXPECT_EQ(contents(file), bytes);
    qen::File f(file.c_str(), false);
    EXPECT_EQ(f.length(), 7);
    EXPECT_EQ(f.get(), 'a');
    EXPECT_EQ(f.get(), '\r');
    EXPECT_EQ(f.get(), '\n');
    std::string rest(4, 0);
    EXPECT_EQ(f.read(rest.data(), 4), 4);
    EXPECT_EQ(rest, "b\nc\r");
}

TEST_F(FileTest, OpenClosesTheFileBeforeAndReadsTheNewOne) {
    const std::string first = make("first", "one");
    const std::string second = make("second", "two!");
    qen::File f(first.c_str(), false);
    EXPECT_EQ(f.get(), 'o');
    // Opening a new name on an open File switches to that file, starting at position 0.
    f.open(second.c_str(), false);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.position(true), 0);
    EXPECT_EQ(f.length(), 4);
    EXPECT_EQ(f.get(), 't');
}

TEST_F(FileTest, ReopeningForWritingTruncatesAFileJustRead) {
    const std::string file = make("data", "old contents");
    qen::File f(file.c_str(), false);
    EXPECT_EQ(f.get(), 'o');
    // Reopening the same file for writing empties it first, so only "new" remains; after close,
    // open() reports false.
    f.open(file.c_str(), true);
    f.write("new", 3);
    f.close();
    EXPECT_FALSE(f.open());
    EXPECT_EQ(contents(file), "new");
}

TEST_F(FileTest, ASuccessfulOpenKeepsFlagsSetEarlier) {
    const std::string file = make("data", "abc");
    qen::File f(path("missing").c_str(), false);
    ASSERT_TRUE(f.fail());
    f.open(file.c_str(), false);
    EXPECT_TRUE(f.open());
    // The fail flag from the missing file stays set after the successful open until clear() resets
    // it.
    EXPECT_TRUE(f.fail());
    f.clear();
    EXPECT_EQ(f.get(), 'a');
}

TEST_F(FileTest, ClosingWhenNothingIsOpenSetsTheFailFlag) {
    qen::File f;
    EXPECT_FALSE(f.open());
    // close() on a File that holds no open file sets the fail flag.
    f.close();
    EXPECT_TRUE(f.fail());
}

} // namespace
