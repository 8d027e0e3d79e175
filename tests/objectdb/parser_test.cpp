// The script language as a user writes it: statements, expressions, directives and errors.
#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "objectdb/scriptreader.h"
#include "script_helpers.h"

namespace {

using namespace tulve;
using testsupport::attr;
using testsupport::stringText;
using testsupport::text;

class ParserTest : public testsupport::ScriptTest {
protected:
    // Parses text from a heap block of exactly its length, so that reading past
    // its end is caught by the address checker.
    int runExact(const std::string& script) {
        // One byte more than the text holds, so the terminating NUL is copied too; the parser
        // stops there, and any read past it leaves the heap block.
        std::unique_ptr<char[]> block(new char[script.size() + 1]);
        std::memcpy(block.get(), script.c_str(), script.size() + 1);
        return run(block.get());
    }
};

// Assignments and expressions ---------------------------------------------------

TEST_F(ParserTest, SingleElementTargetSetsTheAttributeOfTheSameName) {
    // A target of one word names both the object and the attribute, so "x = 5;" stores 5 under key
    // x of object x.
    EXPECT_EQ(run("x = 5;"), Parser::E_NONE);
    EXPECT_EQ(attr("x", "x"), OID(5));
}

TEST_F(ParserTest, PathTargetSetsTheLastKeyOfTheObjectTheRestLeadsTo) {
    // The first statement makes window an object so that the second has something to set width on.
    EXPECT_EQ(run("qen(window) = {}; qen(window)(width) = 800;"), Parser::E_NONE);
    EXPECT_EQ(QEN.Get(OID("window")).Get(OID("width")), OID(800));
    // ':' at the start of a token reads as '('; inside a word it is part of the word.
    EXPECT_EQ(run("qen :window)(width) = 640;"), Parser::E_NONE);
    EXPECT_EQ(QEN.Get(OID("window")).Get(OID("width")), OID(640));
}

TEST_F(ParserTest, PathValueBecomesALiveDefinition) {
    // The right-hand side is a path, so width is stored as a definition that still reads
    // screen(width), not as a copy of 1024.
    ASSERT_EQ(run("qen(window) = {}; qen(screen) = {}; qen(screen)(width) = 1024;"
                  "qen(window)(width) = qen(screen)(width);"),
              Parser::E_NONE);
    const OID window = QEN.Get(OID("window"));
    EXPECT_EQ(window.Get(OID("width")), OID(1024));
    ASSERT_NE(window.GetDefinition(OID("width")), nullptr);
    // Only screen changes here; window(width) reads 1280 because its definition is evaluated
    // again.
    run("qen(screen)(width) = 1280;");
    EXPECT_EQ(window.Get(OID("width")), OID(1280));
}

TEST_F(ParserTest, LiveDefinitionFollowsThePathItTookLast) {
    // Trace: w(h) first goes sel(obj) to o1 to h, giving 1. Once sel(obj) names o2, w(h) reads 2
    // and no longer depends on o1, so setting o1(h) to 5 leaves it at 2, while setting o2(h) to 7
    // shows through.
    run("o1(h) = 1; o2(h) = 2; sel(obj) = o1; w(h) = sel(obj)(h);");
    EXPECT_EQ(attr("w", "h"), OID(1));
    run("sel(obj) = o2;");
    EXPECT_EQ(attr("w", "h"), OID(2));
    run("o1(h) = 5;");
    EXPECT_EQ(attr("w", "h"), OID(2));
    run("o2(h) = 7;");
    EXPECT_EQ(attr("w", "h"), OID(7));
}

TEST_F(ParserTest, SetLiteralMakesAnObjectThatKnowsItsContainer) {
    // Each pair becomes one attribute of a new object, and the object's Parent key holds the name
    // it was assigned to.
    ASSERT_EQ(run("p = {(x, 1), (y, 2)};"), Parser::E_NONE);
    const OID object = attr("p", "p");
    ASSERT_TRUE(object.isAllocated());
    EXPECT_EQ(object.Get(OID("x")), OID(1));
    EXPECT_EQ(object.Get(OID("y")), OID(2));
    EXPECT_EQ(object.Get(Parent), OID("p"));
}

TEST_F(ParserTest, SetLiteralPairWithAPathValueIsLive) {
    // The pair (k, v(n)) keeps a definition like an assignment would, and '*' is accepted as a
    // key.
    ASSERT_EQ(run("v(n) = 4; s = {(k, v(n)), (*, 9)};"), Parser::E_NONE);
    const OID object = attr("s", "s");
    EXPECT_EQ(object.Get(OID("k")), OID(4));
    EXPECT_EQ(object.Get(Star), OID(9));
    run("v(n) = 6;");
    EXPECT_EQ(object.Get(OID("k")), OID(6));
}

TEST_F(ParserTest, BaseIsTheFirstSetLiteralOfTheRightHandSide) {
    // base means the outermost set literal of the statement, here a's object, even inside the
    // inner literal. So b and inner's d both read a's c: 3 at first, then 8 once c is changed
    // directly on the object.
    ASSERT_EQ(run("a = {(b, base(c)), (c, 3), (inner, {(d, base(c))})};"), Parser::E_NONE);
    const OID object = attr("a", "a");
    EXPECT_EQ(object.Get(OID("b")), OID(3));
    const OID inner = object.Get(OID("inner"));
    EXPECT_EQ(inner.Get(OID("d")), OID(3)) << "an inner literal does not replace base";
    object.Set(OID("c"), OID(8));
    EXPECT_EQ(object.Get(OID("b")), OID(8));
    EXPECT_EQ(inner.Get(OID("d")), OID(8));
}

// base and current live on the parser and survive from one run to the next; here base still names
// a's object in a later text.
TEST_F(ParserTest, BaseAndCurrentCarryOnBetweenTexts) {
    run("a = {(c, 1)};");
    const OID object = attr("a", "a");
    EXPECT_EQ(parser.base, object);
    run("b = base;");
    EXPECT_EQ(attr("b", "b"), object);

    ASSERT_EQ(run("%using qen;"), Parser::E_NONE);
    EXPECT_EQ(parser.current, QEN);
    ASSERT_EQ(run("current(z) = 3;"), Parser::E_NONE);
    EXPECT_EQ(QEN.Get(OID("z")), OID(3));
    // After %using a(a), current is a's object, so current(d) reads its c, which was set to 1.
    run("%using a(a);\ncurrent(d) = current(c);");
    EXPECT_EQ(object.Get(OID("d")), OID(1));
}

TEST_F(ParserTest, BracketReadsTheValueOnce) {
    // a[b] evaluates once and stores a plain value with no definition; a(b) stays live. After a(b)
    // becomes 2, only live follows it.
    run("a(b) = 1; once = a[b]; live = a(b);");
    EXPECT_EQ(attr("once", "once"), OID(1));
    EXPECT_EQ(OID("once").GetDefinition(OID("once")), nullptr);
    run("a(b) = 2;");
    EXPECT_EQ(attr("once", "once"), OID(1));
    EXPECT_EQ(attr("live", "live"), OID(2));
}

TEST_F(ParserTest, BracketKeyMayBeAnExpression) {
    // The key inside brackets is itself evaluated: keys(which) gives colour, so paint[colour]
    // gives red.
    run("keys(which) = colour; paint(colour) = red; pick = paint[keys(which)];");
    EXPECT_EQ(attr("pick", "pick"), OID("red"));
}

TEST_F(ParserTest, TildeCopiesStoredValuesShallowly) {
    // '~' makes a new object holding the same stored values. The inner object under key 2 is
    // shared, Parent is set to the new name, and later edits to the source do not reach the copy.
    ASSERT_EQ(run("src = {(1, a), (2, {(x, 5)})}; dst ~ src(src);"), Parser::E_NONE);
    const OID source = attr("src", "src");
    const OID copy = attr("dst", "dst");
    ASSERT_TRUE(copy.isAllocated());
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy.Get(OID(1)), OID("a"));
    EXPECT_EQ(copy.Get(OID(2)), source.Get(OID(2))) << "the inner object is shared, not copied";
    EXPECT_EQ(copy.Get(Parent), OID("dst"));
    run("src(src)(1) = b;");
    EXPECT_EQ(copy.Get(OID(1)), OID("a"));
}

TEST_F(ParserTest, OperatorsApplyLeftToRight) {
    // There is no precedence: each operator applies to the running result. So 1 + (2) * (3) is
    // (1+2)*3 = 9 and 10 - (4) / (2) is (10-4)/2 = 3. "7 -(2)" shows that a minus before a
    // parenthesis is the operator, not a sign.
    const struct {
        const char* script;
        double value;
    } cases[] = {
        {"r = 2 + (3);", 5},
        {"r = 7 - (2);", 5},
        {"r = 7 -(2);", 5},
        {"r = 3 * (4);", 12},
        {"r = 8 / (2);", 4},
        {"r = 1 + (2) * (3);", 9},
        {"r = 10 - (4) / (2);", 3},
        {"n(v) = 6; r = n(v) * (n(v));", 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(run(c.script), Parser::E_NONE);
        // The stored number is read back through the OID's conversion to double, so integer
        // results compare as exact doubles.
        EXPECT_EQ(static_cast<double>(attr("r", "r")), c.value);
    }
}

TEST_F(ParserTest, AndOrAppendPlainNames) {
    // '&' and '|' do not compute anything; they add the plain names and and or as further path
    // steps, which the stored definition shows.
    run("r = x & (y) | (z);");
    const Definition* d = OID("r").GetDefinition(OID("r"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(*d), "x(and)(y)(or)(z)");
}

TEST_F(ParserTest, ArithmeticFollowsItsOperands) {
    // An arithmetic result is a live definition: changing n(v) from 2 to 10 changes r from 3 to
    // 11.
    run("n(v) = 2; r = n(v) + (1);");
    EXPECT_EQ(static_cast<double>(attr("r", "r")), 3.0);
    run("n(v) = 10;");
    EXPECT_EQ(static_cast<double>(attr("r", "r")), 11.0);
}

TEST_F(ParserTest, UnparenthesisedOperandIsMissingSemicolon) {
    // Operands after an operator must be in parentheses; after "+", the bare b sits where the
    // statement's ';' was expected.
    EXPECT_EQ(run("x = a + b;"), Parser::E_MISSING_SEMICOLON);
    EXPECT_STREQ(parser.errorMessage(), "Missing semicolon at end of statement");
    EXPECT_EQ(output.out(), "") << "only right-hand side parse errors print";
}

TEST_F(ParserTest, WordWithoutBlanksIsOneWord) {
    // Without blanks "a=5" is read as one word, and the statement sets nothing: neither a nor
    // "a=5" gets a value, yet no error comes back.
    EXPECT_EQ(run("a=5;"), Parser::E_NONE);
    EXPECT_EQ(attr("a", "a"), Null);
    EXPECT_EQ(attr("a=5", "a=5"), Null);
}

// Among the cases: an unknown escape such as \q gives '@'; a leading 0 reads octal (010 is 8) and
// 0x hex; values past the int range clamp to its ends; 12ab keeps only the leading digits;
// <a:b:c:d> writes the four parts of an OID directly.
TEST_F(ParserTest, ValueTokens) {
    const struct {
        const char* script;
        OID value;
    } cases[] = {
        {"v = 'a';", OID(0, 0, 3, 97)},
        {"v = '\\n';", OID::FromChar('\n')},
        {"v = '\\t';", OID::FromChar('\t')},
        {"v = '\\q';", OID::FromChar('@')},
        {"v = -5;", OID(-5)},
        {"v = 0;", OID(0)},
        {"v = 010;", OID(8)},
        {"v = 123456789;", OID(123456789)},
        {"v = 2147483647;", OID(2147483647)},
        {"v = 99999999999;", OID(2147483647)},
        {"v = -99999999999;", OID(-2147483647 - 1)},
        {"v = 12ab;", OID(12)},
        {"v = 0x10;", OID(16)},
        {"v = 2.5;", OID(2.5f)},
        {"v = <1:2:3:4>;", OID(1, 2, 3, 4)},
        {"v = true;", True},
        {"v = *;", Star},
        {"v = ..;", Parent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(run(c.script), Parser::E_NONE);
        EXPECT_EQ(attr("v", "v"), c.value);
    }
}

// The Size attribute of each string object is checked against the stored text's length as well as
// its content.
TEST_F(ParserTest, StringLiteralEscapes) {
    const struct {
        const char* script;
        const char* stored;
    } cases[] = {
        {R"(s = "plain text";)", "plain text"},
        {R"(s = "a\"b";)", "a\"b"},
        {R"(s = "tab\tend";)", "tab\tend"},
        {R"(s = "line\nend";)", "line\nend"},
        {R"(s = "odd\qend";)", "odd@end"},
        {R"(s = "";)", ""},
        // A backslash that survives the script's own escapes is resolved once more
        // when the text becomes a string object.
        {R"(s = "a\\nb";)", "a\nb"},
        {R"(s = "one\\\\two";)", "one\\two"},
        {"s = \"a;b # not a comment\";", "a;b # not a comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(run(c.script), Parser::E_NONE);
        const OID string = attr("s", "s");
        ASSERT_TRUE(string.isAllocated());
        EXPECT_EQ(stringText(string), c.stored);
        EXPECT_EQ(string.Get(Size), OID(static_cast<int>(std::strlen(c.stored))));
    }
}

// Comments, empty statements and lines -----------------------------------------

TEST_F(ParserTest, CommentsAndEmptyStatementsAreIgnored) {
    // Five line feeds take the count from 1 to 6; the final comment needs no line feed to end.
    EXPECT_EQ(run("# a comment ) = (\n;;\n  ;\nx = 1; # trailing\ny = 2;\n# last line without a line feed"),
              Parser::E_NONE);
    EXPECT_EQ(attr("x", "x"), OID(1));
    EXPECT_EQ(attr("y", "y"), OID(2));
    EXPECT_EQ(parser.line(), 6);
}

TEST_F(ParserTest, CommentEndsAtCarriageReturn) {
    // A carriage return ends a comment as a line feed does, so the assignment after it runs.
    EXPECT_EQ(run("# comment\rx = 1;"), Parser::E_NONE);
    EXPECT_EQ(attr("x", "x"), OID(1));
}

TEST_F(ParserTest, LineCountsEveryLineFeedAndCarriesOnBetweenTexts) {
    run("a = 1;\r\n\r\nb = \"two\nlines\";\n");
    EXPECT_EQ(parser.line(), 5);
    EXPECT_EQ(run("\n\n)"), Parser::E_INVALID_STATEMENT);
    EXPECT_EQ(parser.line(), 7) << "a new text does not reset the count";
}

TEST_F(ParserTest, ErrorStopsTheParseAndKeepsEarlierEffects) {
    EXPECT_EQ(run("a(v) = 1;\n)\nb(v) = 2;"), Parser::E_INVALID_STATEMENT);
    EXPECT_EQ(attr("a", "v"), OID(1));
    EXPECT_EQ(attr("b", "v"), Null);
    EXPECT_EQ(parser.line(), 2);
    // The next text starts with the error cleared.
    EXPECT_EQ(run("b(v) = 2;"), Parser::E_NONE);
    EXPECT_EQ(attr("b", "v"), OID(2));
}

// Errors --------------------------------------------------------------------------

TEST_F(ParserTest, ErrorCodesAndMessages) {
    // "Invalid statement" comes when the statement starts as a target and goes wrong later; the
    // "or macro" form comes when the first token cannot start a target, as with ')', '=', '(' or
    // the word base.
    const struct {
        const char* script;
        int code;
        const char* message;
    } cases[] = {
        {"x = a(b;", Parser::E_MISSING_CLOSE, "Missing ')' or ']'"},
        {"x = a[b;", Parser::E_MISSING_CLOSE, "Missing ')' or ']'"},
        {"a(b;", Parser::E_MISSING_CLOSE, "Missing ')' or ']'"},
        {"x = 5", Parser::E_MISSING_SEMICOLON, "Missing semicolon at end of statement"},
        {"x = 2 * 3;", Parser::E_MISSING_SEMICOLON, "Missing semicolon at end of statement"},
        {"x y;", Parser::E_INVALID_STATEMENT, "Invalid statement"},
        {"x(y) ) = 1;", Parser::E_INVALID_STATEMENT, "Invalid statement"},
        {");", Parser::E_INVALID_STATEMENT, "Invalid statement or macro"},
        {"= 5;", Parser::E_INVALID_STATEMENT, "Invalid statement or macro"},
        {"base = 1;", Parser::E_INVALID_STATEMENT, "Invalid statement or macro"},
        {"(x) = 1;", Parser::E_INVALID_STATEMENT, "Invalid statement or macro"},
        {"x = {x};", Parser::E_EXPECTED_PAIR, "Expected a '}' or '('"},
        {"x = {(a, 1;};", Parser::E_MISSING_PAIR_CLOSE, "Missing ')' at end of pair"},
        {"x = {(a 1)};", Parser::E_MISSING_COMMA, "Missing ',' in pair"},
        {"x = {(=, 1)};", Parser::E_KEY_NOT_OBJECT, "Key must be an object"},
        {"x = {({}, 1)};", Parser::E_KEY_NOT_OBJECT, "Key must be an object"},
        {"x = a(b)[c];", Parser::E_INVALID_LHS, "Invalid LHS, cannot use [] with () definition."},
        {"a(b)[c] = 1;", Parser::E_INVALID_LHS, "Invalid LHS, cannot use [] with () definition."},
        {"%nosuch", Parser::E_MACRO_NOT_FOUND, "Macro not found."},
        {"%define m x", Parser::E_MACRO_BRACES, "Missing '{' in macro definition."},
        {"%define m { x = 1;", Parser::E_MACRO_BRACES, "Missing '}' at end of macro definition."},
        {"%define m { {} ", Parser::E_MACRO_BRACES, "Missing '}' at end of macro definition."},
        {"speed(max) = ;", Parser::E_MISSING_VALUE, "Missing value"},
        {"x = a();", Parser::E_MISSING_VALUE, "Missing value"},
        {"x = {(k, )};", Parser::E_MISSING_VALUE, "Missing value"},
        {"%query ;", Parser::E_MISSING_VALUE, "Missing value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Output is cleared each time so that each case's report can be checked as the only one.
        output.clear();
        EXPECT_EQ(run(c.script), c.code);
        EXPECT_STREQ(parser.errorMessage(), c.message);
        // Errors are reported as "script: line N: error: message", once, and only through the
        // reports channel, never on standard output or error.
        EXPECT_EQ(output.reports(), std::string("script: line 1: error: ") + c.message + "\n") << "reported once";
        EXPECT_EQ(output.out(), "");
        EXPECT_EQ(output.err(), "");
    }
}

// A set still open when the text ends is reported at the end, naming the line it opened on.
TEST_F(ParserTest, UnclosedSetNamesWhereItOpened) {
    EXPECT_EQ(run("w = 1;\nx = {(a, 1),\n     (b, 2)\n\n"), Parser::E_EXPECTED_PAIR);
    EXPECT_EQ(output.reports(),
              "script: line 5: error: Expected a '}' or '(': the set opened on line 2 is not closed\n");
}

// A NUL byte ends the text with an error on its line, unless the text failed before it.
TEST_F(ParserTest, NulByteIsAnErrorOnItsLine) {
    using namespace std::string_literals;
    const struct {
        std::string script;
        int code;
        int line;
    } cases[] = {
        {"a(v) = 1;\n\0b(v) = 2;"s, Parser::E_NUL_BYTE, 2},
        {"a(v) = 1;\n\ns = \"x\0y\";"s, Parser::E_NUL_BYTE, 3},
        {"a(v) = 1;\n%define m { b(v) = 2;\0 }"s, Parser::E_NUL_BYTE, 2},
        {"a(v) = 1;\n)\0b(v) = 2;"s, Parser::E_INVALID_STATEMENT, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.script));
        // A fresh parser per case starts the line count at 1, so each expected line is counted
        // from this text alone.
        Parser fresh;
        output.clear();
        fresh.parse(c.script);
        EXPECT_EQ(fresh.error(), c.code);
        EXPECT_EQ(fresh.errorLine(), c.line);
        EXPECT_EQ(attr("a", "v"), OID(1));
        EXPECT_EQ(attr("b", "v"), Null);
        // Resets a(v) through the fixture's parser so that the next case's check for 1 shows that
        // its own first line ran.
        run("a(v) = 0;");
    }
    // The result of parse gives errorMessage directly, so a NUL as the whole text can be checked
    // in one expression.
    EXPECT_STREQ(Parser().parse("\0"s).errorMessage(), "NUL byte in script");
}

TEST_F(ParserTest, RightHandSideErrorEndsTheParseAtOnce) {
    // The bad pair stops everything: x is not assigned, and the statement after it never runs.
    EXPECT_EQ(run("x = {(a 1)}; after(v) = 1;"), Parser::E_MISSING_COMMA);
    EXPECT_EQ(attr("after", "v"), Null);
    EXPECT_EQ(attr("x", "x"), Null);
}

// Hostile input ---------------------------------------------------------------------

TEST_F(ParserTest, DeepNestingIsAnErrorNotACrash) {
    // These run far past the nesting bound, as the expected E_TOO_DEEP shows, in three places: a
    // target path, a value path and bracket keys.
    const std::string opens(100000, '(');
    for (const std::string& script : {"x" + opens, "x = a" + opens, "x = a[b" + std::string(100000, '[')}) {
        SCOPED_TRACE(script.substr(0, 8));
        output.clear();
        EXPECT_EQ(run(script.c_str()), Parser::E_TOO_DEEP);
        EXPECT_STREQ(parser.errorMessage(), "Expression nested too deeply");
        EXPECT_EQ(output.reports(), "script: line 1: error: Expression nested too deeply\n");
    }
}

TEST_F(ParserTest, DeeplyNestedSetLiteralsAreAnErrorNotACrash) {
    std::string script = "x = ";
    // Each repetition opens both a set and a pair, so nesting grows by each "{(k, ".
    for (int i = 0; i < 100000; ++i) script += "{(k, ";
    EXPECT_EQ(run(script.c_str()), Parser::E_TOO_DEEP);
    EXPECT_EQ(output.reports(), "script: line 1: error: Expression nested too deeply\n");
    // Braces alone do not nest: the second one is not a pair.
    EXPECT_EQ(run(("x = " + std::string(100000, '{')).c_str()), Parser::E_EXPECTED_PAIR);
}

TEST_F(ParserTest, NestingBelowTheBoundStillWorks) {
    // n(n(n(...(v)))): every level reads attribute v of n, which holds the name v.
    std::string script = "n(v) = v; r = n";
    // The script is n, then levels-1 copies of "(n", then "(v" and levels closing parentheses.
    // With levels 3 it reads "r = n(n(n(v)));". n(v) is v, so every level gives v; after n(v) and
    // n(2) are both 2, every level gives 2.
    const int levels = Parser::MAX_NESTING - 2;
    for (int i = 1; i < levels; ++i) script += "(n";
    script += "(v" + std::string(levels, ')') + ";";
    ASSERT_EQ(run(script.c_str()), Parser::E_NONE);
    EXPECT_EQ(attr("r", "r"), OID("v"));
    run("n(2) = 2; n(v) = 2;");
    EXPECT_EQ(attr("r", "r"), OID(2)) << "the whole chain is live";
}

TEST_F(ParserTest, LongTokensAreCutAndNothingElseIsTouched) {
    const std::string longWord(600, 'w');
    EXPECT_EQ(run(("a\n" + longWord + ";").c_str()), Parser::E_INVALID_STATEMENT);
    EXPECT_EQ(std::string(parser.tokenText()), longWord.substr(0, Parser::TOKEN_CHARS));
    EXPECT_EQ(parser.line(), 2);

    // An overlong macro name is cut the same way before the lookup fails.
    EXPECT_EQ(run(("%" + std::string(600, 'd')).c_str()), Parser::E_MACRO_NOT_FOUND);
    EXPECT_EQ(std::strlen(parser.tokenText()), size_t(Parser::TOKEN_CHARS));

    std::string longString(600, 's');
    longString[0] = 'b';
    EXPECT_EQ(run(("str = \"" + longString + "\";").c_str()), Parser::E_NONE);
    const OID string = attr("str", "str");
    // A long string literal is cut to TOKEN_CHARS characters, and Size matches the cut text.
    EXPECT_EQ(string.Get(Size), OID(Parser::TOKEN_CHARS));
    EXPECT_EQ(stringText(string), longString.substr(0, Parser::TOKEN_CHARS));

    // The parser goes on working.
    EXPECT_EQ(run("\nafter = 1;"), Parser::E_NONE);
    EXPECT_EQ(attr("after", "after"), OID(1));
    EXPECT_EQ(parser.line(), 3);
}

TEST_F(ParserTest, StringCutOffByTheEndOfTheTextKeepsWhatWasRead) {
    const struct {
        const char* script;
        const char* stored;
    } cases[] = {{"s = \"abc\\", "abc"}, {"s = \"", ""}, {"s = \"a\\\"", "a\""}, {"s = \"x\ny", "x\ny"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(runExact(c.script), Parser::E_MISSING_SEMICOLON);
        EXPECT_EQ(stringText(attr("s", "s")), c.stored);
    }
}

TEST_F(ParserTest, CharacterCutOffByTheEndOfTheText) {
    const struct {
        const char* script;
        OID value;
    } cases[] = {{"c = '\\", OID::FromChar('@')}, {"c = '", OID::FromChar(0)}, {"c = 'a", OID::FromChar('a')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(runExact(c.script), Parser::E_MISSING_SEMICOLON);
        EXPECT_EQ(attr("c", "c"), c.value);
    }
}

// Each text ends mid-token, and runExact shows nothing is read past its end: a trailing comment is
// no error, a lone word is an invalid statement, and %include with no name fails to find a file.
TEST_F(ParserTest, TextEndingInsideATokenStopsCleanly) {
    const struct {
        const char* script;
        int code;
    } cases[] = {
        {"# comment", Parser::E_NONE},
        {"%", Parser::E_MACRO_NOT_FOUND},
        {"'", Parser::E_INVALID_STATEMENT},
        {"\"", Parser::E_INVALID_STATEMENT},
        {"a", Parser::E_INVALID_STATEMENT},
        {"x = ", Parser::E_MISSING_VALUE},
        {"x = {", Parser::E_EXPECTED_PAIR},
        {"x = {(", Parser::E_KEY_NOT_OBJECT},
        {"x = {(a,", Parser::E_MISSING_VALUE},
        {"%include", Parser::E_FILE_NOT_FOUND},
        {"%define", Parser::E_MACRO_BRACES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(runExact(c.script), c.code);
    }
}

// Directives ------------------------------------------------------------------------

TEST_F(ParserTest, QueryPrintsValueAndDefinition) {
    // a(b) is defined before c(d) has a value, yet reads 7 because the definition is live.
    run("e(f) = 5; a(b) = c(d); c(d) = 7; g = c(d); h = 3;");
    EXPECT_EQ(run("%query e(f);\n%query a(b);\n%query g;\n%query h;\n%query 4;"), Parser::E_NONE);
    // One element names the attribute of its own name, as an assignment does; a
    // plain value shows itself.
    EXPECT_EQ(output.out(), " = 5\n = 7 = c(d)\n = 7 = c(d)\n = h\n = 4\n");
}

TEST_F(ParserTest, ListPrintsAttributesButNotTheParent) {
    // Each attribute is printed on its own line indented two spaces, with characters in quotes,
    // floats as such, and a string as its object's text; the Parent key is left out.
    run("p = {(1, a), (2, 'c'), (3, 2.5), (4, \"s\")};");
    const OID string = attr("p", "p").Get(OID(4));
    output.clear();
    EXPECT_EQ(run("%list p(p);"), Parser::E_NONE);
    EXPECT_EQ(output.out(), "  1 = a\n  2 = 'c'\n  3 = 2.5\n  4 = " + text(string) + "\n");
}

TEST_F(ParserTest, ListrDescendsIntoValues) {
    // Each level down indents two more spaces, and a value that is an object is printed before its
    // own attributes.
    run("t = {(1, {(1, x), (2, {(1, y)})}), (2, z)};");
    const OID outer = attr("t", "t");
    const OID middle = outer.Get(OID(1));
    const OID inner = middle.Get(OID(2));
    output.clear();
    EXPECT_EQ(run("%listr t(t);"), Parser::E_NONE);
    EXPECT_EQ(output.out(), "  1 = " + text(middle) + "\n    1 = x\n    2 = " + text(inner) +
                                "\n      1 = y\n  2 = z\n");
}

TEST_F(ParserTest, ListrStopsAfterTheSixthLevel) {
    std::string script = "c = ";
    // Eight literals nest, but only six levels are printed: the object at depth 6 is shown and not
    // opened.
    for (int i = 0; i < 8; ++i) script += "{(1, ";
    script += "end";
    for (int i = 0; i < 8; ++i) script += ")}";
    script += ";";
    ASSERT_EQ(run(script.c_str()), Parser::E_NONE);

    std::string expected;
    OID object = attr("c", "c");
    for (int depth = 1; depth <= 6; ++depth) {
        object = object.Get(OID(1));
        expected += std::string(2 * depth, ' ') + "1 = " + text(object) + "\n";
    }
    output.clear();
    EXPECT_EQ(run("%listr c(c);"), Parser::E_NONE);
    EXPECT_EQ(output.out(), expected);
}

TEST_F(ParserTest, DirectiveDropsTheTokenThatEndedItsExpression) {
    run("o(v) = 1;");
    output.clear();
    // The word "x" ends the expression and is dropped, so "= 2;" is what follows.
    EXPECT_EQ(run("%list o x = 2;"), Parser::E_INVALID_STATEMENT);
    EXPECT_STREQ(parser.errorMessage(), "Invalid statement or macro");
    // The list still prints before the dropped token leaves "= 2;" to fail.
    EXPECT_EQ(output.out(), "  v = 1\n");
}

// Including files -------------------------------------------------------------------

class IncludeTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name give each test its own directory, so runs side by side do
        // not share files.
        m_directory = std::filesystem::temp_directory_path() /
                      ("qen-include-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override {
        // Removes the directory and all files the test wrote, before the base fixture is torn
        // down.
        std::filesystem::remove_all(m_directory);
        ParserTest::TearDown();
    }

    // Writes a script file and returns its full path.
    std::string write(const char* name, const std::string& contents) {
        const std::string path = (m_directory / name).string();
        // Writing a std::string this way puts out all of its bytes, NUL bytes included.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::filesystem::path m_directory;
};

TEST_F(IncludeTest, IncludedFileRuns) {
    const std::string path = write("a.tvs", "inc(v) = 1;\ninc(w) = inc(v);\n");
    // A quoted path needs no ';' after it; the line feed ends the directive here.
    EXPECT_EQ(run(("%include \"" + path + "\"\nafter(v) = 2;").c_str()), Parser::E_NONE);
    EXPECT_EQ(attr("inc", "v"), OID(1));
    EXPECT_EQ(attr("inc", "w"), OID(1));
    EXPECT_EQ(attr("after", "v"), OID(2));
    // The included file's two lines are not added to the including text's count.
    EXPECT_EQ(parser.line(), 2) << "the included file counts its own lines";
}

TEST_F(IncludeTest, PlainWordNamesAFileInTheWorkingDirectory) {
    write("plain.tvs", "plain(v) = 3;");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_directory);
    const int error = run("%include plain.tvs;");
    // The working directory is restored before any check, so a failure here does not change it for
    // later tests.
    std::filesystem::current_path(previous);
    EXPECT_EQ(error, Parser::E_NONE);
    EXPECT_EQ(attr("plain", "v"), OID(3));
}

TEST_F(IncludeTest, MissingFileIsReportedAndParsingGoesOn) {
    // The include fails, but the next statement still runs; the error code stays that of the
    // include.
    EXPECT_EQ(run("%include missing.tvs\nafter(v) = 1;"), Parser::E_FILE_NOT_FOUND);
    EXPECT_STREQ(parser.errorMessage(), "Cannot read missing.tvs: No such file or directory");
    EXPECT_EQ(attr("after", "v"), OID(1));
    EXPECT_EQ(output.reports(), "script: line 1: error: Cannot read missing.tvs: No such file or directory\n");
}

TEST_F(IncludeTest, ErrorInsideAnIncludedFileIsReportedWithItsNameAndLine) {
    const std::string path = write("bad.tvs", "bad(v) = 1;\n\n)\nbad(w) = 2;\n");
    EXPECT_EQ(run(("\n%include \"" + path + "\"\nafter(v) = 1;").c_str()), Parser::E_INCLUDED);
    EXPECT_EQ(parser.errorMessage(), "Error in included file " + path);
    EXPECT_EQ(parser.errorLine(), 2);
    // The including parse ends with E_INCLUDED but does not report it again.
    EXPECT_EQ(output.reports(), path + ": line 3: error: Invalid statement or macro\n") << "once, where it arose";
    EXPECT_EQ(attr("bad", "v"), OID(1));
    EXPECT_EQ(attr("bad", "w"), Null);
    EXPECT_EQ(attr("after", "v"), OID(1)) << "the including parse carries on";
}

TEST_F(IncludeTest, IncludedFileHasItsOwnCurrent) {
    // current(v) in the file does not land on QEN, and the including parser's current is left as
    // it was.
    const std::string path = write("cur.tvs", "current(v) = 1;");
    run(("%using qen;\n%include \"" + path + "\"").c_str());
    EXPECT_EQ(QEN.Get(OID("v")), Null);
    EXPECT_EQ(parser.current, QEN);
}

TEST_F(IncludeTest, FileThatIncludesItselfStops) {
    const std::string path = (m_directory / "self.tvs").string();
    // Each level adds one to count before including itself again, so the count equals the number
    // of levels the bound allows.
    write("self.tvs", "count(v) = count[v] + (1);\n%include \"" + path + "\"\n");
    EXPECT_EQ(run(("%include \"" + path + "\"").c_str()), Parser::E_INCLUDED);
    EXPECT_EQ(output.reports(), path + ": line 2: error: Includes nested too deeply\n") << "reported once";
    const int bound = Parser::MAX_INCLUDES;
    EXPECT_EQ(static_cast<int>(attr("count", "v")), bound);
}

// What cannot be read is named in the error, and the including text goes on.
TEST_F(IncludeTest, UnreadableFilesAreRefusedByName) {
    const std::string folder = (m_directory / "folder").string();
    std::filesystem::create_directory(folder);
    const std::string huge = write("huge.tvs", "");
    // 2^31 bytes, or 2147483648, the number the message names.
    std::filesystem::resize_file(huge, uintmax_t(1) << 31); // sparse: no room taken
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {folder, "Cannot read " + folder + ": Is a directory"},
        {huge, "Cannot read " + huge + ": File too large (2147483648 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        run("after(v) = 0;");
        EXPECT_EQ(run(("%include \"" + c.path + "\"\nafter(v) = 1;").c_str()), Parser::E_CANNOT_READ);
        EXPECT_EQ(parser.errorMessage(), c.message);
        EXPECT_EQ(attr("after", "v"), OID(1));
    }
}

// Files are read in parts as they run: a NUL byte far past a macro call, after the parts
// parsed, is still the error, named by its own line, whether the file runs or is included.
TEST_F(IncludeTest, AFileReadInPartsNamesTheLineOfALateNulByte) {
    const int LINES = 20000; // some 200 kB: many parts
    std::string script = "%define m { z(v) = 1; }\n%m\n";
    for (int i = 0; i < LINES; ++i) script += "q(v) = 1;\n";
    const std::string path = write("late.tvs", script + std::string(1, '\0') + "q(v) = 2;\n");
    const std::string report = path + ": line " + std::to_string(LINES + 3) + ": error: NUL byte in script\n";
    const struct {
        const char* label;
        std::function<int()> run;
        int status;
    } ways[] = {
        {"run", [&] { return tulve::runFile(parser, path); }, 1},
        {"included", [&] { return run(("%include \"" + path + "\"").c_str()); }, Parser::E_INCLUDED},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        output.clear();
        run("z(v) = 0;");
        EXPECT_EQ(way.run(), way.status);
        EXPECT_EQ(output.reports(), report);
        // The macro call's effect remains while none of the q lines has taken effect, both when
        // run and when included.
        EXPECT_EQ(attr("z", "v"), OID(1));
        EXPECT_EQ(attr("q", "v"), Null);
    }
}

// Script read in parts ------------------------------------------------------------

// A source that hands out its text a few bytes at a time, as a slow pipe would, and cannot
// be read again from its start. onRead hears each time more is asked for.
class Trickle : public std::streambuf {
public:
    // Hands out step bytes per read; the whole text stays in m_text so that each part can point
    // into it.
    Trickle(std::string text, size_t step) : m_text(std::move(text)), m_step(step) {}
    std::function<void()> onRead;

protected:
    // onRead runs before each new part is handed out, so a listener sees the state after all
    // earlier parts were used. setg starts the get area at the new part, so nothing before it can
    // be put back.
    int_type underflow() override {
        if (m_at >= m_text.size()) return traits_type::eof();
        if (onRead) onRead();
        char* begin = m_text.data() + m_at;
        m_at += std::min(m_step, m_text.size() - m_at);
        setg(begin, begin, m_text.data() + m_at);
        return traits_type::to_int_type(*begin);
    }

private:
    std::string m_text;
    size_t m_step;
    size_t m_at = 0;
};

// What a run of a script shows: where it stopped, what it printed and reported.
struct Outcome {
    // error and errorLine tell where a run stopped; line is where the count ended; out and reports
    // hold what was printed.
    int error, errorLine, line;
    std::string out, reports;
    // The defaulted comparison checks every member, so any difference between two runs fails the
    // test.
    bool operator==(const Outcome&) const = default;
};

// Lets the test framework print an Outcome readably when a comparison fails.
void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "error " << o.error << " on line " << o.errorLine << ", at line " << o.line << "\n" << o.out << o.reports;
}

// Each run on a fresh database, so that the identifiers of what it makes are the same.
class PartsTest : public ParserTest {
protected:
    Outcome outcome(const std::function<void(Parser&)>& parse) {
        // Restarting the database before each run gives objects made in the same order the same
        // identifiers, so printed objects match between runs.
        tulve::Finalise();
        tulve::Initialise();
        output.clear();
        Parser fresh;
        // Both ways name the same source, so reports read the same whole or in parts.
        fresh.source("s.tvs");
        parse(fresh);
        return {fresh.error(), fresh.errorLine(), fresh.line(), output.out(), output.reports()};
    }
    Outcome whole(const std::string& script) {
        return outcome([&](Parser& p) { p.parse(script); });
    }
    Outcome inParts(const std::string& script, size_t step) {
        return outcome([&](Parser& p) {
            Trickle source(script, step);
            // The reader pulls from the trickle under the same byte limit a parse uses, so the
            // parser sees the text one part at a time.
            ScriptReader reader(source, Parser::MAX_SCRIPT_BYTES);
            p.parse(reader);
        });
    }
};

// Every kind of token, a macro body and a call's arguments cut by the end of a part at every
// place: the script runs, prints and stops as it does held whole.
TEST_F(PartsTest, AScriptReadInPartsRunsAsItDoesHeldWhole) {
    using namespace std::string_literals;
    // The script holds every token kind, a string across lines, a live and a once-read value, a
    // macro with a $ argument that lists r, %query, %using, and a call with blanks before its
    // argument.
    const std::string script = R"SCRIPT(# a comment with ; and { braces }
r(word) = a_rather_long_word; r(number) = -12345; r(float) = 2.5;
r(text) = "esc \"q\" \\ and
end";
r(char) = 'x'; r(escaped) = '\n'; r(raw) = '
';
r(set) = {(one, 1), (two, "two"), (three, {(deep, 3)})};
r(live) = r(number) + (1); r(once) = r[number];
%define grow { r(grown) = r[grown] + (1);
  r(arg) = { (given, $) }; %listr r; }
%query r(live);
%using r;
current(used) = 1;
%grow   7
r(never) = 1;
)SCRIPT";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"runs to its end", script},
        {"a NUL byte after a macro call", script + "\n\n\0never(v) = 1;"s},
        {"a NUL byte in a macro body", "a(v) = 1;\n%define m { b(v) = 2;\0 }"s},
        {"a NUL byte after an error", "a(v) = 1;\n)\0b(v) = 2;"s},
        {"a set not closed", script.substr(0, script.find("(three"))},
        {"a string not closed", script.substr(0, script.find("and"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome expected = whole(c.text);
        // Steps from one byte up cut the text at every place; the results must match the
        // whole-text run exactly.
        for (size_t step : {1, 2, 3, 5, 8, 13, 4096}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(inParts(c.text, step), expected);
        }
    }
    EXPECT_NE(whole(script).out.find("given = 7"), std::string::npos) << "the test reaches the macro";
}

// Statements run as their part is read, a line at a time here: the script is never held whole.
TEST_F(PartsTest, StatementsRunBeforeTheRestIsRead) {
    // Every number from 1001 to 1050 has four digits, so each line is 17 bytes and the step below
    // is one whole line.
    const int FIRST = 1001, LAST = 1050; // lines of one length
    std::string script;
    // When part k+1 is asked for, line k has already run. So the first read sees Null and the
    // later ones see 1001 to 1049; no read follows the last line.
    std::vector<OID> expected{Null}; // the count each time more is asked for
    for (int i = FIRST; i <= LAST; ++i) {
        script += "count(v) = " + std::to_string(i) + ";\n";
        if (i < LAST) expected.push_back(OID(i));
    }
    std::vector<OID> seen;
    Trickle source(script, script.size() / (LAST - FIRST + 1));
    source.onRead = [&] { seen.push_back(attr("count", "v")); };
    ScriptReader reader(source, Parser::MAX_SCRIPT_BYTES);
    parser.parse(reader);
    EXPECT_EQ(parser.error(), Parser::E_NONE);
    EXPECT_EQ(attr("count", "v"), OID(LAST));
    EXPECT_EQ(seen, expected);
}

// Script from a stream ------------------------------------------------------------

// A script read from a real pipe, with a lower limit than the 2 GiB standard input has: the
// limit holds, and reading stops at a NUL byte (which ends a script anyway) without waiting
// for the writer to close the pipe, so an endless stream of zeros ends at once.
TEST(ScriptStream, ReadsAPipeToItsEndOrFirstNulWithinTheLimit) {
    // A reason of 0 means success and EFBIG means over the limit, with the text left empty and why
    // saying how large.
    const int64_t MOST = 100000; // more than a pipe holds at once, so it is read in parts
    const std::string exactly(MOST, ' ');
    const struct {
        const char* label;
        std::string written;
        bool closed; // the writer closes the pipe after writing
        int reason;
        std::string text, why;
    } cases[] = {
        {"a script", "x = 1;\n", true, 0, "x = 1;\n", ""},
        {"up to the limit", exactly, true, 0, exactly, ""},
        {"past the limit", exactly + " ", true, EFBIG, "", "File too large (more than 100000 bytes)"},
        {"a NUL, the pipe left open", std::string("x = 1;\n\0more", 12), false, 0, std::string("x = 1;\n\0", 8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::mutex mutex;
        std::condition_variable done;
        // read tells the writer the reader is done; closedUnread records that the writer closed
        // the pipe only on timeout.
        bool read = false, closedUnread = false;
        // Writes, then closes the pipe at once or, when the case leaves it open, once the
        // reader is done (or after 10 s, which a reader waiting for the end needs to end).
        std::thread writer([&] {
            for (size_t at = 0; at < c.written.size();) {
                const ssize_t n = write(ends[1], c.written.data() + at, c.written.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            if (!c.closed) {
                std::unique_lock<std::mutex> lock(mutex);
                // wait_for with a predicate returns false only on timeout, so closedUnread is true
                // only when the reader had not returned within 10 s.
                closedUnread = !done.wait_for(lock, std::chrono::seconds(10), [&] { return read; });
            }
            close(ends[1]);
        });
        __gnu_cxx::stdio_filebuf<char> buffer(ends[0], std::ios::in);
        std::istream in(&buffer);
        std::string text, why;
        // In the open-pipe case this must return while the writer still holds the pipe, or it
        // waits out the timeout.
        const int reason = readScript(in, text, why, MOST);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so the writer's predicate cannot miss the change before the
            // notification.
            read = true;
        }
        done.notify_one();
        writer.join();
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(closedUnread) << "the reader waited for the pipe to close";
    }
}

} // namespace
