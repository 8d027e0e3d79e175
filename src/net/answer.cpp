/*
 * Gathers what a script writes to std::cout, and the diagnostics it raises, into pieces of text by
 * kind, then sends them as one reply. The constructor points std::cout at this buffer and installs
 * its own handler, keeping both previous ones; the destructor puts them back, so nested Answers
 * must end in reverse order.
 */
#include "answer.h"

#include <algorithm>
#include <iostream>

#include "src/net/connection.h"

namespace qen {

Answer::Answer() : m_output(std::cout.rdbuf(this)), m_handler(tulve::Diagnostics::handler()) {
    tulve::Diagnostics::setHandler([this](const tulve::Diagnostic& diagnostic) { report(diagnostic); });
}

Answer::~Answer() {
    std::cout.rdbuf(m_output);
    tulve::Diagnostics::setHandler(m_handler);
}

// No put area is set, so characters not passed to xsputn arrive here one at a time; eof only asks
// for a flush.
Answer::int_type Answer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    add(remote::OUTPUT, &character, 1);
    return c;
}

std::streamsize Answer::xsputn(const char* text, std::streamsize count) {
    add(remote::OUTPUT, text, static_cast<size_t>(count));
    return count;
}

void Answer::report(const tulve::Diagnostic& diagnostic) {
    if (m_handler) m_handler(diagnostic);
    const std::string line = diagnostic.str() + "\n";
    add(diagnostic.severity == tulve::Diagnostic::ERROR ? remote::ERROR : remote::WARNING, line.data(), line.size());
}

// Text of the kind the last piece has joins it.
void Answer::add(int kind, const char* text, size_t count) {
    // m_size never exceeds LIMIT: with 32760 bytes kept, a 20-byte write keeps 8 and drops 12.
    const size_t kept = std::min(count, LIMIT - m_size);
    m_dropped += count - kept;
    if (kept == 0) return;
    if (m_pieces.empty() || m_pieces.back().kind != kind) m_pieces.push_back({kind, ""});
    m_pieces.back().text.append(text, kept);
    m_size += kept;
}

void Answer::send(Connection& connection, int request, bool fine) {
    if (m_dropped > 0) {
        // The notice is added past LIMIT, so it always goes out.
        m_pieces.push_back({remote::WARNING, "The answer was cut: " + std::to_string(m_dropped) +
                                                 " more bytes were not sent.\n"});
    }
    for (const Piece& piece : m_pieces) {
        for (std::string_view part : remote::parts(piece.text)) {
            Message message = remote::replyMessage({request, false, piece.kind, std::string(part)});
            connection.send(message);
        }
    }
    // The closing message carries no text; its kind tells whether the run was fine.
    Message last = remote::replyMessage({request, true, fine ? remote::OUTPUT : remote::ERROR, ""});
    connection.send(last);
}

} // namespace qen
