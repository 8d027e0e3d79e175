// The one watcher behind live reload: each save of a watched file, in place or renamed over
// it, reloads it once; other files, forgotten owners and a watch that is off reload nothing;
// a refusal is one error line naming the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "src/core/filewatch.h"
#include "src/core/log.h"
#include "support/scratch_folder.h"

namespace {

using qen::FileWatch;

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scratch.emplace("filewatch_test");
        FileWatch::enable(true);
        qen::cout.str("");
    }
    void TearDown() override {
        FileWatch::enable(false);
        qen::cout.str("");
        m_scratch.reset();
    }

    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    static void replace(const std::string& name, const std::string& text) {
        write(name + ".tmp", text);
        std::filesystem::rename(name + ".tmp", name);
    }
    // Polls as frames do for a while: long enough for any change to settle and load.
    static void frames(double seconds = 0.3) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            FileWatch::poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A reload that counts its calls and answers why.
    static FileWatch::Reload counting(int& calls, const std::string& why = "") {
        return [&calls, why] {
            ++calls;
            return why;
        };
    }
    static size_t count(const std::string& line) {
        const std::string text = qen::cout.str();
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::optional<testsupport::ScratchFolder> m_scratch;
};

TEST_F(FileWatchTest, EachSaveReloadsOnceHoweverItIsWritten) {
    const struct {
        const char* name;
        std::function<void()> save;
    } saves[] = {
        {"in place", [] { write("a.txt", "two"); }},
        {"renamed over", [] { replace("a.txt", "three"); }},
        {"a burst of writes", [] {
             for (int i = 0; i < 5; ++i) write("a.txt", std::string(static_cast<size_t>(i + 1), 'x'));
         }},
    };
    write("a.txt", "one");
    int calls = 0;
    FileWatch::watch("a.txt", this, counting(calls));
    frames(0.1);
    EXPECT_EQ(calls, 0) << "nothing changed";
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        calls = 0;
        qen::cout.str("");
        save.save();
        frames();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(qen::cout.str(), "Reloaded a.txt\n");
    }
}

TEST_F(FileWatchTest, OtherFilesForgottenOwnersAndAWatchThatIsOffReloadNothing) {
    write("a.txt", "one");
    write("b.txt", "one");
    int watched = 0, forgotten = 0, kept = 0;
    const int owner = 0, other = 0;
    FileWatch::watch("a.txt", &owner, counting(forgotten));
    FileWatch::watch("./a.txt", &other, counting(kept));
    FileWatch::forget(&owner);
    write("b.txt", "two");
    write("c.txt", "new");
    frames();
    EXPECT_EQ(kept, 0) << "only other files changed";
    write("a.txt", "two");
    frames();
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(kept, 1) << "the same file by another path";

    FileWatch::enable(false);
    FileWatch::enable(true);
    FileWatch::watch("b.txt", this, counting(watched));
    FileWatch::enable(false);
    write("b.txt", "three");
    frames();
    EXPECT_EQ(watched, 0) << "turning the watch off forgets every file";
    FileWatch::watch("b.txt", this, counting(watched));
    FileWatch::enable(true);
    write("b.txt", "four");
    frames();
    EXPECT_EQ(watched, 0) << "a file given while the watch was off is not watched";
}

// Two owners of one file: both load it again, and the first that cannot says why, once.
TEST_F(FileWatchTest, ARefusalIsOneErrorLineNamingTheFile) {
    write("a.png", "one");
    int first = 0, second = 0;
    const int other = 0;
    FileWatch::watch("a.png", this, counting(first, "it is not a picture"));
    FileWatch::watch("a.png", &other, counting(second, "neither is this"));
    write("a.png", "two");
    frames();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(qen::cout.str(), "@err Error: a.png: it is not a picture\n");
    // One that said why itself adds nothing.
    FileWatch::watch("a.png", this, [] { return FileWatch::SAID; });
    FileWatch::forget(&other);
    qen::cout.str("");
    write("a.png", "three");
    frames();
    EXPECT_EQ(qen::cout.str(), "");
}

TEST_F(FileWatchTest, AFileWhoseFolderCannotBeWatchedIsSaid) {
    int calls = 0;
    FileWatch::watch("no/such/folder/a.txt", this, counting(calls));
    EXPECT_EQ(count("@war Cannot watch no/such/folder/a.txt for changes: No such file or directory\n"), 1u)
        << qen::cout.str();
}

} // namespace
