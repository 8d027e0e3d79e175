/*
 * Collects problem reports from script, tags each with the innermost running Place, rate-limits
 * those from repeating statements, and hands them to the set handler or keeps them in a bounded
 * queue. Places form a stack through s_innermost: each constructor links to the place it nests in
 * and its destructor restores it, so places must end in the reverse order of their start. The
 * error count is not cleared by take(), only by reset().
 */
#include "diagnostics.h"

#include <deque>
#include <unordered_map>
#include <utility>

namespace tulve {

namespace {

// Distinct repeated reports remembered for rate-limiting; past this the counts start again.
constexpr std::size_t MAX_REPEATED = 10000;

Diagnostics::Handler s_handler;
std::deque<Diagnostic> s_kept;
std::unordered_map<std::string, long> s_repeats;
int s_errors = 0;
Diagnostics::Place* s_innermost = nullptr;

const char* severityName(Diagnostic::Severity severity) {
    return severity == Diagnostic::ERROR ? "error" : "warning";
}

// A report repeated by a macro shows the 1st, 10th, 100th, ... time, with its count.
bool rateLimited(Diagnostic& diagnostic) {
    if (s_repeats.size() >= MAX_REPEATED) s_repeats.clear();
    // Reports with the same file, line and text count as the same report.
    const std::string key = diagnostic.file + '\n' + std::to_string(diagnostic.line) + '\n' + diagnostic.text;
    const long count = ++s_repeats[key];
    long shown = 1;
    while (shown < count && shown <= count / 10) shown *= 10;
    if (shown != count) return true;
    if (count > 1) diagnostic.text += " (" + std::to_string(count) + " times)";
    return false;
}

void deliver(const Diagnostic& diagnostic) {
    if (s_handler) {
        s_handler(diagnostic);
        return;
    }
    // With no handler set, the oldest kept report makes room for the new one.
    if (s_kept.size() >= Diagnostics::MAX_KEPT) s_kept.pop_front();
    s_kept.push_back(diagnostic);
}

void reportHere(Diagnostic::Severity severity, const std::string& text) {
    Diagnostic diagnostic{severity, "", 0, text};
    bool repeats = false;
    if (s_innermost) {
        Diagnostics::Place& place = *s_innermost;
        diagnostic.file = place.file();
        diagnostic.line = place.line();
        repeats = place.repeats();
    }
    Diagnostics::report(std::move(diagnostic), repeats);
}

} // namespace

std::string Diagnostic::where() const {
    if (file.empty() || line <= 0) return "";
    return file + ": line " + std::to_string(line) + ": ";
}

std::string Diagnostic::str() const {
    // A problem of the file as a whole (a file but no line) is shown as its text alone.
    if (!file.empty() && line <= 0) return text;
    return where() + severityName(severity) + ": " + text;
}

// The file and line are held by reference, so both must outlive the Place.
Diagnostics::Place::Place(const std::string& file, const int& line, bool repeats)
    : m_file(file), m_line(line), m_repeats(repeats), m_outer(s_innermost) {
    s_innermost = this;
}

Diagnostics::Place::~Place() { s_innermost = m_outer; }

const Diagnostics::Place* Diagnostics::running() { return s_innermost; }

void Diagnostics::setHandler(Handler handler) { s_handler = std::move(handler); }

const Diagnostics::Handler& Diagnostics::handler() { return s_handler; }

void Diagnostics::error(const std::string& text) { reportHere(Diagnostic::ERROR, text); }

void Diagnostics::warning(const std::string& text) { reportHere(Diagnostic::WARNING, text); }

void Diagnostics::report(Diagnostic diagnostic, bool repeats) {
    // Errors are counted before rate-limiting, so dropped repeats still count.
    if (diagnostic.severity == Diagnostic::ERROR) ++s_errors;
    if (repeats && rateLimited(diagnostic)) return;
    deliver(diagnostic);
}

int Diagnostics::errors() { return s_errors; }

std::vector<Diagnostic> Diagnostics::take() {
    std::vector<Diagnostic> taken(s_kept.begin(), s_kept.end());
    s_kept.clear();
    return taken;
}

void Diagnostics::reset() {
    s_kept.clear();
    s_repeats.clear();
    s_errors = 0;
}

} // namespace tulve
