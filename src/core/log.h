// The engine's message stream and the log file.
#pragma once

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace qen {

// Category prefixes; the console colours a line by its first four characters.
inline constexpr const char* ERR = "@err Error: ";
inline constexpr const char* WARN = "@war ";
inline constexpr const char* DBG = "@dbg ";
inline constexpr const char* DEV = "@dev ";

// An in-memory text buffer (writing appends, reading consumes) that can also
// echo what is written to another stream, a line as soon as it ends.
class MessageBuffer : public std::stringbuf {
public:
    void echo(std::ostream* to) { m_echo = to; }
    // Writes out echoed text that has no line end yet.
    void flushEcho();
    // Replaces the text; what it is replaced with is not echoed.
    void str(const std::string& text);
    std::string str() const { return std::stringbuf::str(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    // Echoes what was written since the last call. Single characters go straight into the
    // put area without a virtual call, so the echo follows the put pointer, not the calls.
    void catchUp();

    std::ostream* m_echo = nullptr;
    std::string m_partial;
    std::ptrdiff_t m_echoed = 0; // characters of the put area already echoed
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

class Log {
public:
    static void initialise() {}
    static void finalise() {}
    // Created empty at every start; nothing is written to it.
    static std::ofstream s_logfile;
};

} // namespace qen
