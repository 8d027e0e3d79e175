// Script macros: definition, calls with arguments, triggers and the bounds on runaway macros.
#include <gtest/gtest.h>

#include <string>

#include "script_helpers.h"

namespace {

using namespace tulve;
using testsupport::attr;
using testsupport::stringText;
using testsupport::text;

OID macroNamed(const char* name) { return Macros::collection().Get(OID(name)); }

// How often a counting macro has run: its body adds one to n.count.
int runs() { return static_cast<int>(attr("n", "count")); }

const char* const COUNTER = "%define counter { n(count) = n[count] + (1); }\n";

using MacrosTest = testsupport::ScriptTest;

// Defining and calling ----------------------------------------------------------------

TEST_F(MacrosTest, DefinedMacroRunsWhenCalled) {
    ASSERT_EQ(run("%define hello { x = 1; }"), Parser::E_NONE);
    EXPECT_EQ(attr("x", "x"), Null) << "defining does not run the text";
    const OID macro = macroNamed("hello");
    ASSERT_TRUE(macro.isAllocated());
    EXPECT_EQ(stringText(macro.Get(OID("command"))), " x = 1; ");
    EXPECT_EQ(run("%hello"), Parser::E_NONE);
    EXPECT_EQ(attr("x", "x"), OID(1));
}

TEST_F(MacrosTest, ParsingGoesOnAfterTheDefinition) {
    EXPECT_EQ(run("%define m { a(v) = 1; }\nb(v) = 2;\n)"), Parser::E_INVALID_STATEMENT);
    EXPECT_EQ(attr("b", "v"), OID(2));
    EXPECT_EQ(parser.line(), 3);
}

TEST_F(MacrosTest, NestedBracesStayInTheText) {
    ASSERT_EQ(run("%define nest { a = {(k, {(j, 1)})}; }"), Parser::E_NONE);
    EXPECT_EQ(stringText(macroNamed("nest").Get(OID("command"))), " a = {(k, {(j, 1)})}; ");
    ASSERT_EQ(run("%nest"), Parser::E_NONE);
    EXPECT_EQ(attr("a", "a").Get(OID("k")).Get(OID("j")), OID(1));
}

TEST_F(MacrosTest, BodyIsStoredVerbatim) {
    ASSERT_EQ(run(R"(%define m { s = "a\"b"; t = "c\\nd"; })"), Parser::E_NONE);
    EXPECT_EQ(stringText(macroNamed("m").Get(OID("command"))), R"( s = "a\"b"; t = "c\\nd"; )");
    ASSERT_EQ(run("%m"), Parser::E_NONE);
    EXPECT_EQ(stringText(attr("s", "s")), "a\"b");
    EXPECT_EQ(stringText(attr("t", "t")), "c\nd");
}

TEST_F(MacrosTest, ArgumentsReplaceEveryDollar) {
    ASSERT_EQ(run("%define pair { p(first) = $; p(second) = $ + (1); }"), Parser::E_NONE);
    EXPECT_EQ(run("%pair 42"), Parser::E_NONE);
    EXPECT_EQ(attr("p", "first"), OID(42));
    EXPECT_EQ(static_cast<double>(attr("p", "second")), 43.0);
}

TEST_F(MacrosTest, ArgumentsAreTheRestOfTheLine) {
    run("%define put { q(v) = \"$\"; }");
    const struct {
        const char* call;
        const char* stored;
    } cases[] = {
        {"%put \t two words ; here", "two words ; here"},
        {"%put first line\r\nsecond", "first line"},
        {"%put a$b", "a$b"}, // the search for '$' resumes after what was inserted
        {"%put $$", "$$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(run(c.call), Parser::E_NONE);
        EXPECT_EQ(stringText(attr("q", "v")), c.stored);
    }
}

TEST_F(MacrosTest, WithoutArgumentsTheDollarIsAName) {
    run("%define m { y = $; }");
    EXPECT_EQ(run("%m"), Parser::E_NONE);
    EXPECT_EQ(attr("y", "y"), OID("$"));
}

TEST_F(MacrosTest, LinesAfterACallAreNotRun) {
    run("%define hello { x = 1; }");
    EXPECT_EQ(run("before(v) = 1;\n%hello\nafter(v) = 1;"), Parser::E_NONE);
    EXPECT_EQ(attr("before", "v"), OID(1));
    EXPECT_EQ(attr("x", "x"), OID(1));
    EXPECT_EQ(attr("after", "v"), Null);
}

TEST_F(MacrosTest, MacroMayCallAnother) {
    run("%define inner { i(v) = $; }\n%define outer { o(v) = 1; %inner 5\n }");
    EXPECT_EQ(run("%outer"), Parser::E_NONE);
    EXPECT_EQ(attr("o", "v"), OID(1));
    EXPECT_EQ(attr("i", "v"), OID(5));
}

TEST_F(MacrosTest, MacroSharesCurrentBaseAndLineWithTheCaller) {
    run("%define setc { current(v) = 1;\nb(v) = base; }");
    EXPECT_EQ(run("o = {(k, 1)};\n%using o(o);\n%setc"), Parser::E_NONE);
    const OID object = attr("o", "o");
    EXPECT_EQ(object.Get(OID("v")), OID(1));
    EXPECT_EQ(attr("b", "v"), object);
    // One line feed in the definition, two before the call and one in the macro text.
    EXPECT_EQ(parser.line(), 5);
}

TEST_F(MacrosTest, MacroMadeByAnAssignmentIsCallable) {
    ASSERT_EQ(run("local(core)(macros)(greet) = {(command, \"g(v) = 7;\")};"), Parser::E_NONE);
    EXPECT_EQ(run("%greet"), Parser::E_NONE);
    EXPECT_EQ(attr("g", "v"), OID(7));
}

TEST_F(MacrosTest, MissingMacro) {
    EXPECT_EQ(run("%nosuch\nafter(v) = 1;"), Parser::E_MACRO_NOT_FOUND);
    EXPECT_STREQ(parser.errorMessage(), "Macro not found.");
    EXPECT_EQ(attr("after", "v"), Null);
    EXPECT_EQ(output.err(), "") << "the caller reports an error outside macro text";
}

TEST_F(MacrosTest, RedefinitionKeepsOnlyTheNewText) {
    run("%define m { r(v) = 1; }");
    const OID old = macroNamed("m");
    run("%define m { r(w) = 2; }");
    EXPECT_NE(macroNamed("m"), old);
    EXPECT_EQ(run("%m"), Parser::E_NONE);
    EXPECT_EQ(attr("r", "w"), OID(2));
    EXPECT_EQ(attr("r", "v"), Null);
    // The replaced macro lost its handler: its trigger runs nothing.
    old.Set(OID("trigger"), True);
    EXPECT_EQ(attr("r", "v"), Null);
}

// Errors inside macro text ----------------------------------------------------------

TEST_F(MacrosTest, ErrorInACalledMacroIsReportedAtTheCallWithItsLineInTheMacro) {
    run("%define bad {\n ok(v) = 1; ) }");
    // The definition leaves the parser on line 2 and the call is on line 3; the
    // error is on the second line of the macro text.
    EXPECT_EQ(run("\n%bad\nafter(v) = 1;"), Parser::E_INVALID_STATEMENT);
    EXPECT_EQ(output.reports(), "script: line 3: error: Invalid statement or macro (in macro bad, line 2)\n");
    EXPECT_EQ(output.err(), "");
    EXPECT_EQ(parser.errorLine(), 3);
    EXPECT_EQ(attr("ok", "v"), OID(1));
    EXPECT_EQ(attr("after", "v"), Null);
}

// The macro's lines are lines of the file it was written in.
TEST_F(MacrosTest, ErrorInATriggeredMacroIsReportedAtItsLineInItsFile) {
    run("\n%define bad { ok(v) = 1;\n\n) }");
    output.clear();
    run("local(core)(macros)(bad)(trigger) = true;");
    EXPECT_EQ(output.reports(), "script: line 4: error: Invalid statement or macro\n");
    EXPECT_EQ(output.out(), "");
    EXPECT_EQ(output.err(), "");
    EXPECT_EQ(attr("ok", "v"), OID(1));
    EXPECT_EQ(parser.error(), Parser::E_NONE) << "the error belongs to the macro's own parser";
}

TEST_F(MacrosTest, MacroThatCallsItselfStops) {
    run("%define loop { n(count) = n[count] + (1); %loop }");
    EXPECT_EQ(run("%loop"), Parser::E_TOO_MANY_MACRO_CALLS);
    EXPECT_STREQ(parser.errorMessage(), "Too many macro calls.");
    EXPECT_EQ(output.reports(), "script: line 1: error: Too many macro calls. (in macro loop, line 1)\n");
    const int bound = Parser::MAX_MACRO_CALLS;
    EXPECT_EQ(runs(), bound);
    // A new text may call it again.
    EXPECT_EQ(run("%loop"), Parser::E_TOO_MANY_MACRO_CALLS);
    EXPECT_EQ(runs(), 2 * bound);
}

// A macro that calls itself and keeps a definition re-triggering itself: the
// evaluations of all the calls share one budget, so it stops soon with few lines.
TEST_F(MacrosTest, RunAwayBoundsAreSharedByTheCallsOfOneStatement) {
    run("%define m { x(x) = x(x) + (1); %m }");
    EXPECT_EQ(run("%m"), Parser::E_TOO_MANY_MACRO_CALLS);
    const std::string reports = output.reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 2) << reports;
    EXPECT_NE(reports.find("script: line 1: error: the definition of x(x) keeps re-triggering itself"), std::string::npos)
        << reports;
    EXPECT_LE(static_cast<double>(attr("x", "x")), static_cast<double>(Object::MAX_EVALUATIONS));
    // The next statement has a budget of its own.
    output.clear();
    EXPECT_EQ(run("x(x) = 0;"), Parser::E_NONE);
    EXPECT_EQ(static_cast<double>(attr("x", "x")), static_cast<double>(Object::MAX_EVALUATIONS));
}

// Long bodies -----------------------------------------------------------------------------

TEST_F(MacrosTest, LongBodyRunsWhole) {
    std::string body;
    for (int i = 0; body.size() < 900; ++i) body += "long(v" + std::to_string(i) + ") = " + std::to_string(i) + ";\n";
    body += "long(last) = 1;";
    ASSERT_EQ(run(("%define long {" + body + "}").c_str()), Parser::E_NONE);
    EXPECT_EQ(stringText(macroNamed("long").Get(OID("command"))), body);
    EXPECT_EQ(run("%long"), Parser::E_NONE);
    EXPECT_EQ(attr("long", "last"), OID(1));

    run("long(last) = 0; local(core)(macros)(long)(trigger) = true;");
    EXPECT_EQ(attr("long", "last"), OID(1)) << "a triggered run takes the whole text too";
}

// A triggered macro's assignments queue behind the change that set it off; none is lost.
TEST_F(MacrosTest, TriggeredMacroKeepsEveryAssignment) {
    const int COUNT = 1100;
    std::string body;
    for (int i = 0; i < COUNT; ++i) body += "t(name" + std::to_string(i) + ") = " + std::to_string(i) + ";\n";
    ASSERT_EQ(run(("%define many {" + body + "}").c_str()), Parser::E_NONE);
    ASSERT_EQ(run("local(core)(macros)(many)(trigger) = true;"), Parser::E_NONE);
    int lost = 0, unnamed = 0;
    for (int i = 0; i < COUNT; ++i) {
        const std::string name = "name" + std::to_string(i);
        lost += attr("t", name.c_str()) != OID(i);
        unnamed += text(OID(name.c_str())) != name; // the name's reverse mapping
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(unnamed, 0);
    EXPECT_EQ(output.err(), "");
}

// Triggers ----------------------------------------------------------------------------------

TEST_F(MacrosTest, TriggerRunsOnEachChangeToTrue) {
    run(COUNTER);
    const struct {
        const char* script;
        int runs;
    } steps[] = {
        {"local(core)(macros)(counter)(trigger) = false;", 0},
        {"local(core)(macros)(counter)(trigger) = true;", 1},
        {"local(core)(macros)(counter)(trigger) = true;", 1},
        {"local(core)(macros)(counter)(trigger) = 1;", 1},
        {"local(core)(macros)(counter)(trigger) = false;", 1},
        {"local(core)(macros)(counter)(trigger) = true;", 2},
        {"local(core)(macros)(counter)(trigger) = false; local(core)(macros)(counter)(trigger) = true;", 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.script);
        ASSERT_EQ(run(s.script), Parser::E_NONE);
        EXPECT_EQ(runs(), s.runs);
    }
}

TEST_F(MacrosTest, TriggerFollowingALiveDefinitionRunsOnRisingEdges) {
    run(COUNTER);
    ASSERT_EQ(run("local(core)(macros)(counter)(trigger) = key(down);"), Parser::E_NONE);
    const struct {
        const char* script;
        int runs;
    } steps[] = {
        {"key(down) = true;", 1}, {"key(down) = true;", 1}, {"key(down) = false;", 1},
        {"key(down) = true;", 2}, {"key(down) = 5;", 2},    {"key(down) = true;", 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.script);
        ASSERT_EQ(run(s.script), Parser::E_NONE);
        EXPECT_EQ(runs(), s.runs);
    }
}

TEST_F(MacrosTest, TriggeredMacroStartsWithoutCurrent) {
    run("%define usecur { current(v) = 1; }\n%using qen;");
    run("local(core)(macros)(usecur)(trigger) = true;");
    EXPECT_EQ(QEN.Get(OID("v")), Null);
}

TEST_F(MacrosTest, MacroMadeByAnAssignmentHasATrigger) {
    run("local(core)(macros)(greet) = {(command, \"g(v) = 7;\")};");
    run("local(core)(macros)(greet)(trigger) = true;");
    EXPECT_EQ(attr("g", "v"), OID(7));
}

TEST_F(MacrosTest, TriggerThatSetsItselfOffAgainIsBounded) {
    // Each run re-arms its own trigger and reads a path, which runs the queued
    // changes (and so the macro again) before the run has finished.
    run("%define again { n(count) = n[count] + (1);\n"
        "local(core)(macros)(again)(trigger) = false;\n"
        "local(core)(macros)(again)(trigger) = true;\n"
        "n(deep)(v) = 1; }");
    run("local(core)(macros)(again)(trigger) = true;");
    const int bound = Macros::MAX_TRIGGER_DEPTH;
    EXPECT_EQ(runs(), bound);
    EXPECT_NE(output.reports().find(": error: triggered macros nested too deeply; macro again not run"), std::string::npos)
        << output.reports();
}

TEST_F(MacrosTest, MacroThatRearmsItsOwnTriggerDoesNotRunForever) {
    // Each run queues False then True on its own trigger, so the change that set
    // it off keeps running it again, one run after the other.
    run("%define rearm { n(count) = n[count] + (1);\n"
        "local(core)(macros)(rearm)(trigger) = false;\n"
        "local(core)(macros)(rearm)(trigger) = true; }");
    run("local(core)(macros)(rearm)(trigger) = true;");
    const int bound = Macros::MAX_TRIGGERED_RUNS;
    EXPECT_EQ(runs(), bound);
    const std::string reports = output.reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;
    EXPECT_NE(reports.find("script: line 3: error: triggered macros keep re-arming themselves; macro rearm not run"),
              std::string::npos)
        << reports;

    // The bound belongs to that one change: a later change runs the macro again.
    run("%define rearm { n(count) = n[count] + (1); }");
    run("local(core)(macros)(rearm)(trigger) = true;");
    EXPECT_EQ(runs(), bound + 1);
}

// Every frame -------------------------------------------------------------------------------

// Each macro k appends the digit k to f(v): the value spells the order they ran in.
const char* const DIGITS = "f(v) = 0;\n"
                           "%define one { f(v) = f[v] * (10) + (1); }\n"
                           "%define two { f(v) = f[v] * (10) + (2); }\n"
                           "%define three { f(v) = f[v] * (10) + (3); }\n";

void frame() { Parser::macro->runEveryFrame(); }

int digits() { return static_cast<int>(attr("f", "v")); }

TEST_F(MacrosTest, EveryFrameMacrosRunOncePerFrameInTheOrderRegistered) {
    ASSERT_EQ(run(DIGITS), Parser::E_NONE);
    ASSERT_EQ(run("local(core)(macros)(three)(everyframe) = true;\n"
                  "local(core)(macros)(one)(everyframe) = true;\n"
                  "local(core)(macros)(two)(everyframe) = true;"),
              Parser::E_NONE);
    EXPECT_EQ(digits(), 0) << "registering runs nothing";
    frame();
    EXPECT_EQ(digits(), 312);
    struct Case {
        const char* script;
        int after; // f(v) after one more frame, started from 0
    } cases[] = {
        {"", 312},
        {"local(core)(macros)(three)(everyframe) = true;", 312}, // already registered: stays first
        {"local(core)(macros)(three)(everyframe) = false;", 12},
        {"local(core)(macros)(three)(everyframe) = true;", 123}, // registered again: last
        {"local(core)(macros)(one)(everyframe) = 0;", 23},        // only true registers
        {"%define two { f(v) = f[v] * (10) + (5); }", 3},          // a replaced macro is dropped
        {"local(core)(macros)(two)(everyframe) = true;", 35},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.script), Parser::E_NONE);
        run("f(v) = 0;");
        frame();
        EXPECT_EQ(digits(), c.after) << c.script;
    }
    EXPECT_EQ(output.reports(), "");
}

TEST_F(MacrosTest, EveryFrameMacroMayDropAnotherOrItselfWhileRunning) {
    ASSERT_EQ(run(DIGITS), Parser::E_NONE);
    run("%define drop { local(core)(macros)(three)(everyframe) = false; local(core)(macros)(drop)(everyframe) = false; }\n"
        "local(core)(macros)(one)(everyframe) = true;\n"
        "local(core)(macros)(drop)(everyframe) = true;\n"
        "local(core)(macros)(three)(everyframe) = true;");
    frame();
    EXPECT_EQ(digits(), 1);
    frame();
    EXPECT_EQ(digits(), 11);
}

// A failing macro, or one past the budget a triggered run has, is stopped with an error that
// names it after the error that stopped it; the others go on, and setting everyframe to true
// again restarts it.
TEST_F(MacrosTest, EveryFrameMacroThatFailsIsStoppedOnce) {
    struct Case {
        const char* body;
        const char* said;
    } cases[] = {
        {"f(v) = 1;\n)", "error: Invalid statement or macro"},
        {"%bad", "error: Too many macro calls."},
        {"local(core)(macros)(bad)(trigger) = false; local(core)(macros)(bad)(trigger) = true;",
         "error: triggered macros keep re-arming themselves; macro bad not run"},
    };
    const std::string stopped = "error: every-frame macro bad stopped; its everyframe is false until it is set true again\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(run(DIGITS), Parser::E_NONE);
        ASSERT_EQ(run(("%define bad {" + std::string(c.body) + "}\n").c_str()), Parser::E_NONE);
        run("local(core)(macros)(one)(everyframe) = true;\n"
            "local(core)(macros)(bad)(everyframe) = true;\n"
            "local(core)(macros)(two)(everyframe) = true;");
        output.clear();
        frame();
        EXPECT_EQ(digits() % 10, 2) << "the macros after it ran";
        const std::string reports = output.reports();
        const size_t cause = reports.find(c.said);
        ASSERT_NE(cause, std::string::npos) << reports;
        EXPECT_EQ(reports.find(stopped), reports.size() - stopped.size()) << reports;
        EXPECT_LT(cause, reports.size() - stopped.size()) << reports;
        EXPECT_EQ(macroNamed("bad").Get(OID("everyframe")), False);
        output.clear();
        run("f(v) = 0;");
        frame();
        EXPECT_EQ(digits(), 12);
        EXPECT_EQ(output.reports(), "") << "stopped: it runs no more";
        run("local(core)(macros)(bad)(everyframe) = true;");
        frame();
        EXPECT_NE(output.reports().find(stopped), std::string::npos) << "true again restarts it";
        run("local(core)(macros)(one)(everyframe) = false; local(core)(macros)(two)(everyframe) = false;");
        output.clear();
    }
}

} // namespace
