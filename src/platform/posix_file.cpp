/*
 * Reads a regular file into one buffer sized by fstat. It loops over read until that size is
 * reached or the file ends, and a guard closes the descriptor on every return.
 */
#include "posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qen::platform {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool readWholeFile(const char* path, std::unique_ptr<unsigned char[]>& data, size_t& size) {
    // A null path gives -1, which the check below treats like a failed open.
    const Descriptor file(path ? open(path, O_RDONLY | O_CLOEXEC) : -1);
    struct stat status;
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const auto length = static_cast<size_t>(status.st_size);
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = read(file.get(), bytes.get() + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // An end of file before the stat size means the file shrank, so size reports only the
        // bytes actually read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    data = std::move(bytes);
    size = done;
    return true;
}

} // namespace qen::platform
