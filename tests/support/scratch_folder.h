// An empty folder of the running test's own, <temp>/<prefix>_<pid>_<test name>, that is the
// working directory while it lives. Dying, it restores the old working directory and removes
// the folder, so it must outlive everything that still reads or writes files in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : m_home(std::filesystem::current_path()),
          m_path(std::filesystem::temp_directory_path() /
                 (prefix + "_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    // Errors are ignored here: a destructor must not throw.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(m_home, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_home, m_path;
};

} // namespace testsupport
