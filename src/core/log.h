// The engine's message stream and the log file.
#pragma once

#include <cstddef>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

namespace tulve {
struct Diagnostic;
}

namespace qen {

// Category prefixes; the console colours a line by its first four characters.
inline constexpr const char* ERR = "@err Error: ";
inline constexpr const char* WARN = "@war ";
inline constexpr const char* DBG = "@dbg ";
inline constexpr const char* DEV = "@dev ";

// An in-memory text buffer: writing appends, reading consumes, and consumed text is freed, so
// what it holds follows what is still unread, not what was ever written. It can also echo
// what is written to another stream and to a log, a line as soon as it ends.
class MessageBuffer : public std::streambuf {
public:
    // Unread text beyond this is dropped, oldest lines first, with a warning in their place: the
    // console keeps far fewer lines than this, so a flood between two frames only costs memory.
    static constexpr std::size_t MAX_UNREAD = std::size_t(1) << 20;
    // Storage kept for reuse once everything has been read; more is given back.
    static constexpr std::size_t KEEP_STORAGE = std::size_t(64) << 10;

    void echo(std::ostream* to) { m_echo = to; }
    bool echoes() const { return m_echo != nullptr; }
    void log(std::ostream* to) { m_log = to; }
    // Writes out echoed text that has no line end yet.
    void flushEcho();
    // Replaces the unread text; what it is replaced with is not echoed.
    void str(const std::string& text);
    // The text not read yet.
    std::string str() const { return std::string(gptr(), egptr()); }
    // Bytes of storage held for the text.
    std::size_t held() const { return m_text.capacity(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type underflow() override;

private:
    void append(const char* text, std::size_t count);
    void echoText(const char* text, std::size_t count);
    // Frees what was read, keeping the unread text at the front.
    // Returns how many read characters are still held at the front.
    std::size_t discardRead();
    void dropOldest(std::size_t read);
    // Points the get area at the unread text after the storage changed.
    void resetReading(std::size_t read);
    std::size_t readCount() const { return eback() ? static_cast<std::size_t>(gptr() - eback()) : 0; }

    std::string m_text;
    std::size_t m_dropped = 0; // characters dropped unread since the reader last caught up
    std::string m_note;        // the warning that stands in for them
    void echoOut(const char* text, std::size_t count);

    std::ostream* m_echo = nullptr;
    std::ostream* m_log = nullptr;
    std::string m_partial;
};

class MessageStream : public std::iostream {
public:
    MessageStream() : std::iostream(&m_buffer) {}
    MessageBuffer& buffer() { return m_buffer; }
    std::string str() const { return m_buffer.str(); }
    void str(const std::string& text) { m_buffer.str(text); }

private:
    MessageBuffer m_buffer;
};

extern MessageStream cout;

// What the database reports, and the log file: only where the user asks for one (--log FILE),
// never in the working directory unasked. While it is open it gets everything written to the
// message stream.
class Log {
public:
    static void initialise() {}
    static void finalise() {}
    // Shows what the database reports: on the message stream (the console's) as an error or a
    // warning naming its file and line, and on standard error, where a person running the
    // program sees it, unless the stream is echoed there already.
    static void report(const tulve::Diagnostic& diagnostic);
    // Creates or empties the file at path and logs to it; false with the reason in error.
    static bool open(const std::string& path, std::string& error);
    // Writes out what is still on its way and closes the file.
    static void close();
    static std::ofstream s_logfile;
};

} // namespace qen
