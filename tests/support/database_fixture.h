// A fresh database for every test, and capture of what the database writes.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "objectdb/tulve.h"

namespace testsupport {

// Redirects std::cout and std::cerr into strings while alive, and collects what the database
// reports, a line each ("FILE: line N: error: TEXT").
class CapturedOutput {
public:
    CapturedOutput() : m_out(std::cout.rdbuf(m_outText.rdbuf())), m_err(std::cerr.rdbuf(m_errText.rdbuf())) {
        tulve::Diagnostics::setHandler([this](const tulve::Diagnostic& d) { m_reportsText << d.str() << "\n"; });
    }
    ~CapturedOutput() {
        tulve::Diagnostics::setHandler(nullptr);
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }
    std::string out() const { return m_outText.str(); }
    std::string err() const { return m_errText.str(); }
    std::string reports() const { return m_reportsText.str(); }
    void clear() {
        m_outText.str("");
        m_errText.str("");
        m_reportsText.str("");
    }

private:
    std::ostringstream m_outText, m_errText, m_reportsText;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { tulve::Initialise(); }
    void TearDown() override { tulve::Finalise(); }

    // Runs script text with one parser and returns the parser's error code.
    int run(const char* text) {
        parser << text;
        return parser.error();
    }

    tulve::Parser parser;
};

} // namespace testsupport
