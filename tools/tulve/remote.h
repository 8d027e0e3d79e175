// The shell attached to a running engine: each script goes to the engine, which runs it as if
// typed at its console, and what the engine answers is shown here as the shell shows its own
// (printed text on standard output, reports on standard error). The engine must trust this
// machine; a refusal or a lost connection ends the session.
#pragma once

#include <string>
#include <vector>

#include "shell.h"

namespace qen {
class Message;
}

namespace tulve::shell {

class Remote : public Runner {
public:
    // How long connecting may take.
    static constexpr int CONNECT_MS = 5000;

    Remote(std::string host, int port);
    ~Remote() override;
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    // Connects to the engine; false with the reason shown when it cannot.
    bool connect();
    bool run(const std::string& text, const std::string& name, int firstLine = 1) override;
    // The file is read here and its text runs there (an %include in it is the engine's to read).
    bool runFile(const std::string& path) override;
    bool ended() const override { return m_socket < 0; }

private:
    bool sendAll(qen::Message& message);
    // Waits for the answer to the request and shows it; whether it says the script ran fine.
    bool answer(int request);
    // The next whole message from the engine, waiting as needed; false when the connection
    // was lost (said once) or Ctrl-C stopped the wait.
    bool receive(qen::Message& message);
    bool fill();
    void lost(const std::string& why);
    std::string target() const;

    std::string m_host;
    int m_port;
    int m_socket = -1;
    int m_request = 0;
    std::vector<unsigned char> m_incoming;
};

} // namespace tulve::shell
