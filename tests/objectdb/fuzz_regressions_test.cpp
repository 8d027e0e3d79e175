// Inputs that once made the parser crash, hang or trip a sanitizer, kept as tests.
#include <string>

#include "support/database_fixture.h"

namespace {

using tulve::Parser;

class FuzzRegressionTest : public testsupport::DatabaseTest {};

// A macro that calls itself with its argument in place of each of many '$'s builds a
// text of some 250000 characters per call; ten thousand calls took seconds.
const std::string SELF_EXPANDING = "%define m {%m " + std::string(480, '$') + "}\n";

TEST_F(FuzzRegressionTest, SelfExpandingMacroStopsAtTheTextBound) {
    testsupport::CapturedOutput output;
    run((SELF_EXPANDING + "%m " + std::string(490, 'x') + "\n").c_str());
    EXPECT_EQ(parser.error(), Parser::E_TOO_MANY_MACRO_CALLS);
    EXPECT_STREQ(parser.errorMessage(), "Too much macro text.");
}

// A triggered macro that re-arms its own trigger runs nested 64 deep; each level used to
// get a bound of its own, so a self-expanding call in it stalled for tens of seconds.
TEST_F(FuzzRegressionTest, NestedTriggeredMacrosShareTheTextBound) {
    const std::string arm = "local(core)(macros)(t)(trigger) = ";
    const std::string script = SELF_EXPANDING + "%define t {" + arm + "false; " + arm + "true; %m " +
                               std::string(390, 'x') + "}\n" + arm + "true;\n";
    testsupport::CapturedOutput output;
    EXPECT_EQ(run(script.c_str()), Parser::E_NONE);
    const std::string printed = output.reports() + output.out() + output.err();
    EXPECT_NE(printed.find("Too much macro text."), std::string::npos) << printed.substr(0, 400);
    EXPECT_EQ(printed.find("Too many macro calls."), std::string::npos) << printed.substr(0, 400);
}

TEST_F(FuzzRegressionTest, LongChainsOfPlainMacroCallsStayWithinTheTextBound) {
    // The call bound, not the text bound, stops a macro that calls itself with nothing to expand.
    const std::string body = "%loop " + std::string(480, '#');
    testsupport::CapturedOutput output;
    run(("%define loop {" + body + "}\n%loop\n").c_str());
    EXPECT_STREQ(parser.errorMessage(), "Too many macro calls.");
}

} // namespace
