// What running a peer's script shows, caught for its answer: the text the script prints on
// standard output (%query, %list), which the console would show, and the reports it sets off,
// in the order they came. The reports still reach the engine's own handler as well.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "objectdb/diagnostics.h"
#include "src/net/remote.h"

namespace qen {

class Connection;

class Answer : private std::streambuf {
public:
    // An answer longer than this is cut, with a line that says so: it must fit the outbox of a
    // peer that reads it slowly.
    static constexpr size_t LIMIT = 32768;

    // Catches from now until the answer goes.
    Answer();
    ~Answer() override;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    // Sends what was caught to the connection as the answer to the request, the last part
    // saying whether the script ran without an error.
    void send(Connection& connection, int request, bool fine);

private:
    struct Piece {
        int kind;
        std::string text;
    };

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    void add(int kind, const char* text, size_t count);
    void report(const tulve::Diagnostic& diagnostic);

    std::vector<Piece> m_pieces;
    size_t m_size = 0;     // bytes kept
    size_t m_dropped = 0;  // bytes past the limit
    std::streambuf* m_output;
    tulve::Diagnostics::Handler m_handler;
};

} // namespace qen
