// docs/engine.md stays true to the names the engine and the game intern: each interned name has
// an entry (a table row whose first cell holds it in backquotes), and each entry is a name that
// is interned, so a setting added without its entry, or an entry left behind by a setting that
// went, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "game/names.h"
#include "src/core/index.h"

namespace {

// The script's name of an interned entry: a trailing underscore only lets a C++ keyword in.
std::string scriptName(std::string name) {
    if (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

std::set<std::string> internedNames() {
    std::set<std::string> names;
#define DOCS_ADD_NAME(name) names.insert(scriptName(#name));
    QEN_NAMES(DOCS_ADD_NAME)
    GAME_NAMES(DOCS_ADD_NAME)
#undef DOCS_ADD_NAME
    return names;
}

// The names in backquotes in the first cell of each table row, with the line they are on.
std::multiset<std::pair<std::string, int>> entries(std::istream& in) {
    std::multiset<std::pair<std::string, int>> found;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.starts_with("| `")) continue;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            found.insert({cell.substr(open + 1, close - open - 1), number});
            open = close + 1;
        }
    }
    return found;
}

std::multiset<std::pair<std::string, int>> documentEntries() {
    std::ifstream file(ENGINE_REFERENCE);
    EXPECT_TRUE(file) << "cannot read " << ENGINE_REFERENCE;
    return entries(file);
}

TEST(EngineReference, EveryInternedNameHasAnEntry) {
    std::set<std::string> documented;
    for (const auto& [name, line] : documentEntries()) documented.insert(name);
    for (const std::string& name : internedNames()) {
        EXPECT_TRUE(documented.count(name)) << "`" << name << "` is interned but has no entry in " << ENGINE_REFERENCE;
    }
}

TEST(EngineReference, EveryEntryNamesAnInternedName) {
    const std::set<std::string> names = internedNames();
    for (const auto& [name, line] : documentEntries()) {
        EXPECT_TRUE(names.count(name)) << ENGINE_REFERENCE << ":" << line << ": `" << name
                                       << "` is no name the engine or the game interns";
    }
}

// The reader of the document itself: only a table row's first cell makes entries, and every
// name in backquotes there counts.
TEST(EngineReference, EntriesAreTheNamesInATableRowsFirstCell) {
    std::istringstream text("Prose with `fps` is no entry.\n"
                            "| name | type |\n"
                            "| `x`, `y`, `z` | number: `w` in another cell is none |\n"
                            "|`far`| a row must open with a backquote after one space |\n"
                            "  | `near` | indented rows are not table rows here |\n"
                            "| `default` |\n");
    std::multiset<std::pair<std::string, int>> expected = {{"x", 3}, {"y", 3}, {"z", 3}, {"default", 6}};
    EXPECT_EQ(entries(text), expected);
}

} // namespace
