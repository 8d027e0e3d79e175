#include "log.h"

#include <cerrno>
#include <cstring>

#include "objectdb/diagnostics.h"

namespace qen {

MessageStream cout;
std::ofstream Log::s_logfile;

bool Log::open(const std::string& path, std::string& error) {
    close();
    errno = 0;
    s_logfile.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!s_logfile) {
        error = "cannot write the log " + path + ": " + (errno ? std::strerror(errno) : "not a file");
        return false;
    }
    cout.buffer().log(&s_logfile);
    return true;
}

void Log::close() {
    if (!s_logfile.is_open()) return;
    cout.buffer().flushEcho();
    cout.buffer().log(nullptr);
    s_logfile.close();
}

void Log::report(const tulve::Diagnostic& diagnostic) {
    cout << (diagnostic.severity == tulve::Diagnostic::ERROR ? ERR : WARN) << diagnostic.where() << diagnostic.text << "\n";
    if (!cout.buffer().echoes()) std::cerr << diagnostic.str() << std::endl;
}

MessageBuffer::int_type MessageBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    append(&ch, 1);
    return c;
}

std::streamsize MessageBuffer::xsputn(const char* text, std::streamsize count) {
    if (count > 0) append(text, static_cast<std::size_t>(count));
    return count;
}

MessageBuffer::int_type MessageBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Everything was read: give the storage back, keeping a little for the next frame.
    m_text.clear();
    if (m_text.capacity() > KEEP_STORAGE) std::string().swap(m_text);
    m_dropped = 0;
    resetReading(0);
    return traits_type::eof();
}

void MessageBuffer::str(const std::string& text) {
    m_text = text;
    m_dropped = 0;
    resetReading(0);
}

void MessageBuffer::append(const char* text, std::size_t count) {
    std::size_t read = discardRead();
    m_text.append(text, count);
    if (m_text.size() - read > MAX_UNREAD) {
        dropOldest(read);
        read = 0;
    }
    resetReading(read);
    echoText(text, count);
}

std::size_t MessageBuffer::discardRead() {
    const std::size_t read = readCount();
    // Moving the unread text costs no more than what was read, so each character moves at most
    // once on average.
    if (read == m_text.size()) {
        m_text.clear();
    } else if (read >= KEEP_STORAGE && read * 2 >= m_text.size()) {
        m_text.erase(0, read);
    } else {
        return read;
    }
    return 0;
}

void MessageBuffer::dropOldest(std::size_t read) {
    // Drop to half the limit, so this happens once for every half a limit written.
    std::size_t cut = m_text.size() - MAX_UNREAD / 2;
    const std::size_t lineEnd = m_text.find('\n', cut);
    cut = lineEnd == std::string::npos ? m_text.size() : lineEnd + 1;
    // The note of an earlier drop may sit at the front and goes with this one; its count carries on.
    const bool earlierNote = read == 0 && m_text.compare(0, m_note.size(), m_note) == 0;
    m_dropped += cut - read - (earlierNote ? m_note.size() : 0);
    m_note = std::string(WARN) + std::to_string(m_dropped) +
             " characters of messages were dropped before they were read\n";
    m_text.replace(0, cut, m_note);
    if (m_text.capacity() > 2 * MAX_UNREAD) m_text.shrink_to_fit();
}

void MessageBuffer::resetReading(std::size_t read) {
    char* data = m_text.data();
    setg(data, data + read, data + m_text.size());
}

// The line begun earlier, then text.
void MessageBuffer::echoOut(const char* text, std::size_t count) {
    for (std::ostream* to : {m_echo, m_log}) {
        if (!to) continue;
        to->write(m_partial.data(), static_cast<std::streamsize>(m_partial.size()));
        to->write(text, static_cast<std::streamsize>(count));
        to->flush();
    }
    m_partial.clear();
}

void MessageBuffer::echoText(const char* text, std::size_t count) {
    if (!m_echo && !m_log) return;
    const char* end = text + count;
    const char* lastLine = end;
    while (lastLine > text && lastLine[-1] != '\n') --lastLine;
    if (lastLine > text) echoOut(text, static_cast<std::size_t>(lastLine - text));
    m_partial.append(lastLine, end);
}

void MessageBuffer::flushEcho() {
    if (!m_partial.empty()) echoOut("", 0);
}

} // namespace qen
