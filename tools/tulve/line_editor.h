// The shell's line reader at a terminal, on libedit: the arrow keys edit the line and recall
// earlier entries, and the entries are kept across sessions in a history file.
#pragma once

#include <optional>
#include <string>

#include "shell.h"

namespace tulve::shell {

class LineEditor : public LineSource {
public:
    static constexpr int HISTORY_ENTRIES = 1000;

    // Reads the history file; an empty path keeps no history.
    explicit LineEditor(std::string historyPath);
    // Writes the history file back.
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // A line given up with Ctrl-C comes back empty, with interrupted() true until the next read.
    std::optional<std::string> read(const char* prompt) override;
    bool interrupted() const override { return m_interrupted; }
    // A statement over several lines is one entry.
    void remember(const std::string& entry) override;

    // Where the history is kept: $HOME/.tulve_history, empty without a home.
    static std::string defaultHistoryPath();

private:
    std::string m_path;
    bool m_interrupted = false;
};

} // namespace tulve::shell
