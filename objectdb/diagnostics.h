// Problems met while running script, each tagged with the file and line of the statement that
// set it off. The database prints nothing itself: the program hands it a handler that reports
// them (the shell on standard error, the engine on its message stream).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tulve {

struct Diagnostic {
    enum Severity { WARNING, ERROR };

    Severity severity = ERROR;
    std::string file; // empty when no statement was running
    int line = 0;     // 0: the problem is the file's as a whole ("Cannot read FILE: ...")
    std::string text;

    // "FILE: line N: " when the place is known, else "".
    std::string where() const;
    // The whole line: "FILE: line N: error: TEXT", "Cannot read FILE: ..." or "error: TEXT".
    std::string str() const;
};

class Diagnostics {
public:
    using Handler = std::function<void(const Diagnostic&)>;
    // Reports kept while no handler is set; older ones go first.
    static constexpr std::size_t MAX_KEPT = 1000;

    // The statement running now, which reports are tagged with; places nest (a triggered macro
    // runs inside the statement that set it off) and the innermost one counts.
    class Place {
    public:
        // line is read when a report is made, so it follows the parser as it advances.
        // repeats: statements run over and over (macro text), whose reports are rate-limited.
        Place(const std::string& file, const int& line, bool repeats);
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        const std::string& file() const { return m_file; }
        int line() const { return m_line; }
        bool repeats() const { return m_repeats; }

    private:
        const std::string& m_file;
        const int& m_line;
        bool m_repeats;
        Place* m_outer;
    };

    // The statement running now (innermost), none outside any.
    static const Place* running();
    static void setHandler(Handler handler);
    // The handler set now, so that a caller may pass reports on to it while it looks at them.
    static const Handler& handler();
    static void error(const std::string& text);
    static void warning(const std::string& text);
    // A report whose place is given, not taken from the running statement.
    static void report(Diagnostic diagnostic, bool repeats = false);
    // Errors reported since the database started (rate-limited repeats included).
    static int errors();
    // Takes the reports kept while no handler was set.
    static std::vector<Diagnostic> take();
    // Forgets counts and kept reports; the database does this when it starts.
    static void reset();
};

inline void reportError(const std::string& text) { Diagnostics::error(text); }
inline void reportWarning(const std::string& text) { Diagnostics::warning(text); }

} // namespace tulve
