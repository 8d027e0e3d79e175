// The engine host stops cleanly when asked to from outside, and at once when its display dies.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "support/private_display.h"
#include "support/run_program.h"

namespace {

// Long enough to be stopped in the middle of a run.
const std::vector<std::string> ENDLESS = {"--trace", "--frames", "1000000000"};
const char* const RUNNING = "frame 3 ";

struct StopCase {
    const char* name;
    int signal;
    bool server;
};

class HostStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(HostStop, ExitsCleanlyWithinASecond) {
    std::vector<std::string> arguments = ENDLESS;
    if (GetParam().server) arguments.push_back("--server");
    const testsupport::Started host = testsupport::startProgram(QEN_HOST_PATH, arguments, "");
    double seconds = 0;
    const testsupport::Outcome outcome =
        testsupport::actWhenShown(host, RUNNING, [&] { kill(host.pid, GetParam().signal); }, seconds);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(seconds, testsupport::PROMPT_EXIT_SECONDS);
    // A clean end runs the game's finalise hook.
    EXPECT_NE(outcome.err.find(": finalise"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostStop,
                         ::testing::Values(StopCase{"Terminate", SIGTERM, false}, StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"TerminateServer", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostDisplay, LostDisplayEndsTheRunWithOneLine) {
    testsupport::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const testsupport::Started host =
        testsupport::startProgram(QEN_HOST_PATH, ENDLESS, "", {"DISPLAY=" + display.name()});
    double seconds = 0;
    testsupport::Outcome outcome;
    outcome = testsupport::actWhenShown(host, RUNNING, [&] { display.stop(); }, seconds);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_LT(seconds, testsupport::PROMPT_EXIT_SECONDS);
    const size_t lost = outcome.err.find("qen: lost the connection to the display\n");
    ASSERT_NE(lost, std::string::npos) << outcome.err;
    // Nothing but frame lines comes before it, and nothing after.
    EXPECT_EQ(outcome.err.size(), lost + std::string("qen: lost the connection to the display\n").size());
}

} // namespace
