// What the database reports while scripts run: each problem once, with the file and line of
// the statement that set it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "script_helpers.h"

namespace {

using testsupport::attr;
using tulve::Diagnostic;
using tulve::Diagnostics;
using tulve::Null;
using tulve::OID;
using tulve::Parser;

class DiagnosticsTest : public testsupport::ScriptTest {
protected:
    // Runs text as the script "s.tvs" and returns runText's status.
    int runScript(const std::string& text) { return tulve::runText(parser, text, "s.tvs"); }
};

// A write through an object that does not exist is dropped, as stored scripts expect, with one
// warning naming the part of the path that is missing.
TEST_F(DiagnosticsTest, WriteThroughAMissingObjectIsDroppedWithAWarning) {
    const struct {
        const char* script;
        const char* report;
    } cases[] = {
        {"world(a)(b)(c) = 5;", "s.tvs: line 1: warning: cannot set world(a)(b)(c): world(a) is null\n"},
        {"world(w) = {};\n\nworld(w)(x)(y) = 1;", "s.tvs: line 3: warning: cannot set world(w)(x)(y): world(w)(x) is null\n"},
        {"world(a)(b) = world(c) * (2);", "s.tvs: line 1: warning: cannot set world(a)(b): world(a) is null\n"},
        {"src = {(k, 1)};\nworld(a)(b) ~ src;", "s.tvs: line 2: warning: cannot set world(a)(b): world(a) is null\n"},
        {"world(a)(b + (1))(c) = 5;", "s.tvs: line 1: warning: cannot set world(a)(b(add)(1))(c): world(a) is null\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        tulve::Finalise();
        tulve::Initialise();
        Parser fresh;
        output.clear();
        EXPECT_EQ(tulve::runText(fresh, c.script, "s.tvs"), 0) << "a warning is not an error";
        EXPECT_EQ(output.reports(), c.report);
        EXPECT_EQ(Null.First(), Null) << "nothing was written onto null";
    }
}

TEST_F(DiagnosticsTest, AWriteThatReachesItsObjectSaysNothing) {
    EXPECT_EQ(runScript("world(a) = {};\nworld(a)(b) = 1;\nworld(a)(c) = world(a)(b) + (1);"), 0);
    EXPECT_EQ(attr("world", "a").Get(OID("c")), OID(2.0));
    EXPECT_EQ(output.reports(), "");
}

// A triggered macro that repeats a mistake is reported the 1st, 10th, 100th... time.
TEST_F(DiagnosticsTest, AMacroRepeatingAWarningIsRateLimited) {
    runScript("%define poke {\nworld(gone)(x) = 1; }\nlocal(core)(macros)(poke)(trigger) = t(on);");
    for (int i = 0; i < 120; ++i) {
        runScript("t(on) = false;");
        runScript("t(on) = true;");
    }
    EXPECT_EQ(output.reports(), "s.tvs: line 2: warning: cannot set world(gone)(x): world(gone) is null\n"
                                "s.tvs: line 2: warning: cannot set world(gone)(x): world(gone) is null (10 times)\n"
                                "s.tvs: line 2: warning: cannot set world(gone)(x): world(gone) is null (100 times)\n");
}

// The same statement run again from a file or typed again is reported every time.
TEST_F(DiagnosticsTest, StatementsOutsideMacrosAreNotRateLimited) {
    for (int i = 0; i < 3; ++i) runScript("world(gone)(x) = 1;");
    const std::string once = "s.tvs: line 1: warning: cannot set world(gone)(x): world(gone) is null\n";
    EXPECT_EQ(output.reports(), once + once + once);
}

TEST_F(DiagnosticsTest, TextsLongerThanATokenAreCutWithAWarning) {
    const std::string longText(600, 'q');
    EXPECT_EQ(runScript("\nlong(v) = \"" + longText + "\";\nshort(v) = \"" + std::string(499, 'q') + "\";"), 0);
    EXPECT_EQ(output.reports(), "s.tvs: line 2: warning: Text longer than 499 characters cut to \"" +
                                    std::string(20, 'q') + "...\"\n");
    EXPECT_EQ(testsupport::stringText(attr("long", "v")), std::string(499, 'q'));
}

// A run-time error names the statement that set it off, and fails the script it ran in.
TEST_F(DiagnosticsTest, RunTimeErrorsNameTheStatementThatSetThemOff) {
    EXPECT_EQ(runScript("a = 1;\n\nx(y) = x(y) + (1);\nb = 2;"), 1);
    const std::string reports = output.reports();
    EXPECT_EQ(reports.rfind("s.tvs: line 3: error: the definition of x(y) keeps re-triggering itself", 0), 0u)
        << reports;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;
    EXPECT_EQ(attr("b", "b"), OID(2)) << "the script went on";
}

// The one way to run a file: what cannot be read is said in one line and fails the run.
TEST_F(DiagnosticsTest, RunFileReportsWhatCannotBeReadAndWhatFails) {
    char pattern[] = "/tmp/diagnostics_XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::ofstream(folder / "good.tvs") << "g(v) = 1;\n";
    std::ofstream(folder / "bad.tvs") << "g(w) = 2;\n)\n";
    const std::string base = folder.string() + "/";
    const struct {
        std::string name;
        int status;
        std::string report;
    } cases[] = {
        {"good.tvs", 0, ""},
        {"bad.tvs", 1, base + "bad.tvs: line 2: error: Invalid statement or macro\n"},
        {"none.tvs", 1, "Cannot read " + base + "none.tvs: No such file or directory\n"},
        {"", 1, "Cannot read " + base + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        EXPECT_EQ(tulve::runFile(parser, base + c.name), c.status);
        EXPECT_EQ(output.reports(), c.report);
    }
    EXPECT_EQ(attr("g", "w"), OID(2));
    std::filesystem::remove_all(folder);
}

TEST(DiagnosticsKept, WithoutAHandlerReportsAreKeptForTheCaller) {
    tulve::Initialise();
    Parser parser;
    tulve::runText(parser, "\n)", "k.tvs");
    const std::vector<Diagnostic> kept = Diagnostics::take();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].str(), "k.tvs: line 2: error: Invalid statement or macro");
    EXPECT_EQ(Diagnostics::errors(), 1);
    EXPECT_TRUE(Diagnostics::take().empty());
    tulve::Finalise();
}

} // namespace
