/*
 * Wraps libedit's readline and history for the interactive shell. The constructor loads the
 * history file, read pairs each readline call with the shell's Ctrl-C flag, remember adds finished
 * entries, and the destructor saves them back to the same path.
 */
#include "line_editor.h"

#include <editline/readline.h>

#include <cstdlib>
#include <memory>

#include "interrupt.h"

namespace tulve::shell {

LineEditor::LineEditor(std::string historyPath) : m_path(std::move(historyPath)) {
    using_history();
    stifle_history(HISTORY_ENTRIES);
    if (!m_path.empty()) read_history(m_path.c_str()); // none yet is no error
}

LineEditor::~LineEditor() {
    if (!m_path.empty()) write_history(m_path.c_str());
}

std::optional<std::string> LineEditor::read(const char* prompt) {
    // Cleared first, so only a Ctrl-C during this readline counts.
    clearInterrupt();
    const std::unique_ptr<char, decltype(&std::free)> line(readline(prompt), &std::free);
    m_interrupted = interruptRequested();
    if (m_interrupted) return std::string();
    if (!line) return std::nullopt;
    return std::string(line.get());
}

void LineEditor::remember(const std::string& entry) {
    // A blank or whitespace-only entry is not added.
    if (entry.find_first_not_of(" \t\r\n") == std::string::npos) return;
    add_history(entry.c_str());
}

std::string LineEditor::defaultHistoryPath() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.tulve_history" : std::string();
}

} // namespace tulve::shell
