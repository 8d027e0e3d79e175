#include "network.h"

#include <chrono>
#include <sstream>

#include "objectdb/definition.h"
#include "objectdb/parser.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/clock.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/net/answer.h"
#include "src/net/remote.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Network::NetworkNotify* Network::s_notif = nullptr;
OID Network::s_prepared = tulve::Null;
Connection* Network::s_connections[MAX_CONNECTIONS] = {};
int Network::s_number = 0;
int Network::s_sock = -1;
int Network::s_usock = -1;
int Network::s_serving = -1;
unsigned Network::s_retired = 0;
int Network::s_straysLeft = 0;
std::vector<platform::PollEntry> Network::s_entries;
std::vector<int> Network::s_places;
RateLimiter Network::s_refusals{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Network::s_acceptFailures{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Network::s_strays{cout, std::chrono::seconds(1), LOG_BURST};
RateLimiter Network::s_latencies{cout, std::chrono::seconds(1), LOG_BURST};

namespace {

// Keys of the handler's object.
enum Follower { LISTENING = 0, CONNECT = 1 };

const char* const DEFAULT_TRUSTED = "127.0.0.1";

// A number as the message stream writes it.
std::string decimal(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

OID Network::object() { return QEN.Get(ix::network); }

OID Network::connections() { return object().Get(ix::connections); }

void Network::initialise() {
    s_sock = s_usock = -1;
    s_serving = -1;
    for (RateLimiter* limiter : {&s_refusals, &s_acceptFailures, &s_strays, &s_latencies}) limiter->reset();
    Connection::resetLogs();
    DB::child(DB::child(QEN, ix::network), ix::connections);
    if (object().Get(ix::port) == tulve::Null) port(DEFAULT_PORT);
    DB::setDefault(object(), ix::trusted, tulve::tstring(DEFAULT_TRUSTED).oid());
    s_prepared = tulve::Null;
    prepareNextPlace();
    s_notif = new NetworkNotify;
}

void Network::finalise() {
    delete s_notif;
    s_notif = nullptr;
    closeListeners();
    for (int i = 0; i < s_number; ++i) {
        delete s_connections[i];
        s_connections[i] = nullptr;
    }
    s_number = 0;
}

// Settings made before start-up take effect as the followers are installed.
Network::NetworkNotify::NetworkNotify() {
    m_oid.Define(OID(LISTENING), new tulve::Definition(QEN(ix::network)(ix::listening)));
    m_oid.Define(OID(CONNECT), new tulve::Definition(QEN(ix::network)(ix::connect)));
}

void Network::NetworkNotify::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    if (!key.isInt()) return;
    switch (key.toInt()) {
    case LISTENING: changeListen(newValue.toBool()); break;
    case CONNECT: newConnect(newValue); break;
    default: break;
    }
}

// Attributes ------------------------------------------------------------------

int Network::port() { return object().Get(ix::port).toInt(); }

void Network::port(int value) { object().Set(ix::port, OID(value)); }

bool Network::listening() { return object().Get(ix::listening).toBool(); }

void Network::listening(bool value) { object().Set(ix::listening, OID(value)); }

bool Network::trusted(const std::string& address) {
    const OID list = object().Get(ix::trusted);
    if (!list.isAllocated()) return false;
    const std::string text = static_cast<const char*>(tulve::tstring(list));
    const char* const SEPARATORS = " ,\t";
    for (size_t at = text.find_first_not_of(SEPARATORS); at != std::string::npos;
         at = text.find_first_not_of(SEPARATORS, at)) {
        const size_t end = text.find_first_of(SEPARATORS, at);
        if (text.substr(at, end - at) == address) return true;
        at = end;
    }
    return false;
}

Connection* Network::connection(int index) {
    return index >= 0 && index < MAX_CONNECTIONS ? s_connections[index] : nullptr;
}

// Listening -------------------------------------------------------------------

void Network::changeListen(bool value) {
    closeListeners();
    if (!value) return;
    s_sock = platform::openSocket(true);
    if (s_sock < 0) return listenFailed("Could not open listening socket.\n");
    s_usock = platform::openSocket(false);
    if (s_usock < 0) return listenFailed("Could not open udp listening socket.\n");
    int number = port();
    if (!platform::bindAny(s_sock, number)) {
        cout << ERR << "Could not bind listening socket (port = " << number << ").\n";
        return listenFailed("");
    }
    if (number == 0) { // the system chose the port: scripts and peers read it back here
        number = platform::localPort(s_sock);
        port(number);
    }
    if (!platform::bindAny(s_usock, number)) {
        cout << ERR << "Could not bind udp listening socket (port = " << number << ").\n";
        return listenFailed("");
    }
    if (!platform::listenOn(s_sock, platform::MAX_BACKLOG)) return listenFailed("Could not listen on socket.\n");
    cout << DEV << "Listening on port " << number << "\n";
}

void Network::listenFailed(const char* message) {
    if (*message) cout << ERR << message;
    closeListeners();
    listening(false);
}

void Network::closeListeners() {
    platform::closeSocket(s_sock);
    platform::closeSocket(s_usock);
    s_sock = s_usock = -1;
}

// Connections -----------------------------------------------------------------

void Network::newConnect(const OID& value) {
    if (value == tulve::Null) return;
    const std::string address = static_cast<const char*>(tulve::tstring(value.Get(ix::address)));
    const OID tcp = value.Get(ix::tcp);
    connect(address.c_str(), value.Get(ix::port).toInt(), tcp == tulve::Null || tcp.toBool());
}

int Network::connect(const char* address, int port, bool tcp) {
    const int index = freePlace();
    if (index < 0) {
        s_refusals.write(ERR, "Max connections reached.");
        return -1;
    }
    place(index, new Connection(placeObject(index), address, static_cast<unsigned short>(port), tcp));
    return index;
}

bool Network::reusable(int index) {
    const Connection* connection = s_connections[index];
    return !connection || (!connection->open() && index != s_serving);
}

// The highest reusable place in use, else a new one; -1 when all are taken.
int Network::nextPlace() {
    for (int i = s_number - 1; i >= 0; --i) {
        if (reusable(i)) return i;
    }
    return s_number < MAX_CONNECTIONS ? s_number : -1;
}

// A closed connection gives its place up at once to a new one.
int Network::freePlace() {
    const int index = nextPlace();
    if (index == s_number) ++s_number;
    if (index >= 0) retire(index);
    return index;
}

// The object of the place the next connection takes waits there beforehand, fresh: a script
// may set its message before the connection is made (in a triggered macro the connect runs
// only after the macro's later statements have read the place).
void Network::prepareNextPlace() {
    const int index = nextPlace();
    // A closed connection's place keeps its object until the next update.
    if (index < 0 || s_connections[index] || (connections().Get(OID(index)) == s_prepared && s_prepared != tulve::Null)) return;
    s_prepared = OID::Create();
    connections().Set(OID(index), s_prepared);
}

// The prepared object when the place has it, else a fresh one.
OID Network::placeObject(int index) {
    const OID object = connections().Get(OID(index));
    return object == s_prepared && object != tulve::Null ? object : OID::Create();
}

void Network::place(int index, Connection* connection) {
    connections().Set(OID(index), connection->object());
    s_connections[index] = connection;
    prepareNextPlace();
}

bool Network::acceptConnection() {
    std::string address;
    const int peer = platform::acceptPeer(s_sock, address);
    if (peer == platform::NO_PEER) return false;
    if (peer < 0) { // the system is out of sockets, say
        s_acceptFailures.write(ERR, "Could not accept connection.");
        return false;
    }
    const int index = freePlace();
    if (index < 0) {
        s_refusals.write(ERR, "Max connections reached.");
        platform::closeSocket(peer);
        return true;
    }
    place(index, new Connection(placeObject(index), peer, address.c_str(), 0, true));
    serve(index); // what it sent with its connect is often there already
    return true;
}

// The frame -------------------------------------------------------------------

void Network::update() {
    if (!s_notif) return;
    removeClosed();
    expire(std::chrono::steady_clock::now());
    for (int i = 0; i < s_number; ++i) {
        if (s_connections[i] && s_connections[i]->connected()) ping(*s_connections[i]);
    }
    startSlice();
    for (int pass = 0; pass < MAX_PASSES && poll(0); ++pass) {
    }
}

// Each wake-up is a slice of its own: a peer that floods the server is read in turn with the
// others, and the wait ends on time whatever comes in.
void Network::wait(double seconds) {
    if (!s_notif) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        startSlice();
        if (!poll(static_cast<int>(left))) return;
    }
}

// Closed connections go with their objects once a frame has seen them terminated, unless a new
// connection took their place first.
void Network::removeClosed() {
    bool freed = false;
    for (int i = 0; i < s_number; ++i) {
        if (s_connections[i] && !s_connections[i]->open()) {
            retire(i);
            freed = true;
        }
    }
    if (freed) prepareNextPlace();
}

void Network::expire(std::chrono::steady_clock::time_point now) {
    for (int i = 0; i < s_number; ++i) {
        if (s_connections[i]) s_connections[i]->expire(now);
    }
}

void Network::retire(int index) {
    Connection*& connection = s_connections[index];
    if (!connection) return;
    const OID object = connection->object(), notifier = connection->notifier();
    delete connection;
    connection = nullptr;
    ++s_retired;
    if (connections().Get(OID(index)) == object) connections().Set(OID(index), tulve::Null);
    tulve::Object::Remove(notifier);
    tulve::Object::Remove(object);
}

void Network::ping(Connection& connection) {
    const float now = static_cast<float>(Clock::getTime());
    if (now < connection.lastPing() + PING_INTERVAL) return;
    Message message(PING);
    message << now;
    connection.send(message);
    connection.lastPing(now);
}

void Network::startSlice() {
    s_straysLeft = STRAY_BUDGET;
    for (int i = 0; i < s_number; ++i) {
        if (Connection* connection = s_connections[i]) connection->newSlice();
    }
}

void Network::serve(int index) {
    Connection& connection = *s_connections[index];
    s_serving = index;
    Message message;
    while (connection.next(message)) defaultHandler(&message, index);
    s_serving = -1;
}

bool Network::setDescriptors() {
    bool pending = false;
    s_entries.assign(2, platform::PollEntry{});
    s_entries[0].socket = s_sock;
    s_entries[1].socket = s_straysLeft > 0 ? s_usock : -1;
    s_entries[0].read = s_entries[1].read = true;
    s_places.clear();
    for (int i = 0; i < s_number; ++i) {
        Connection* connection = s_connections[i];
        if (!connection) continue;
        pending = pending || connection->pending();
        if (!(connection->wantsRead() || connection->wantsWrite() || connection->pending())) continue;
        platform::PollEntry entry;
        entry.socket = connection->socket();
        entry.read = connection->wantsRead();
        entry.write = connection->wantsWrite();
        s_entries.push_back(entry);
        s_places.push_back(i);
    }
    return pending;
}

// Connections with work in hand (messages read in an earlier slice that its budget left
// unhandled) are served whatever their sockets say.
bool Network::poll(int timeoutMs) {
    const bool pending = setDescriptors();
    if (platform::pollSockets(s_entries, pending ? 0 : timeoutMs) == 0 && !pending) return false;
    // Handlers run scripts, which may close the listeners or connections, or open new ones:
    // each entry is acted on only while its socket is still the one polled.
    // A connection that went while others were handled ends the pass: the next one polls afresh.
    const int listener = s_entries[0].readable ? s_entries[0].socket : -1;
    const int strays = s_entries[1].readable ? s_entries[1].socket : -1;
    const unsigned retired = s_retired;
    bool acted = false;
    for (size_t k = 0; k < s_places.size() && s_retired == retired; ++k) {
        const platform::PollEntry entry = s_entries[k + 2];
        Connection* connection = s_connections[s_places[k]];
        if (!connection || connection->socket() != entry.socket) continue;
        if (entry.writable || (entry.failed && entry.write)) {
            connection->writable();
            acted = true;
        }
        if ((entry.read && (entry.readable || entry.failed) && connection->wantsRead()) || connection->pending()) {
            serve(s_places[k]);
            acted = true;
        }
    }
    if (listener >= 0 && listener == s_sock) { // the socket may have been closed meanwhile
        acceptPeers();
        acted = true;
    }
    if (strays >= 0 && strays == s_usock) {
        discardDatagrams();
        acted = true;
    }
    return acted;
}

void Network::acceptPeers() {
    for (int i = 0; i < ACCEPT_BUDGET && s_sock >= 0 && acceptConnection(); ++i) {
    }
}

void Network::discardDatagrams() {
    unsigned char datagram[Message::BUFFER_SIZE];
    for (; s_straysLeft > 0 && s_usock >= 0; --s_straysLeft) {
        if (platform::receiveSome(s_usock, datagram, sizeof datagram) == platform::WOULD_BLOCK) return;
        s_strays.write(WARN, "Received UDP message");
    }
}

// Messages --------------------------------------------------------------------

void Network::defaultHandler(Message* message, int index) {
    if (Connection* connection = s_connections[index]) {
        if (handle(*message, *connection, index)) connection->understood();
    }
}

// Whether the message made sense; one that did not is the peer's fault.
bool Network::handle(Message& message, Connection& connection, int index) {
    std::string text;
    float time = 0;
    switch (message.type()) {
    case SCRIPT:
        message >> text;
        if (!admitted(connection)) return false;
        {
            tulve::Parser parser;
            tulve::runText(parser, text, "script from " + connection.address());
        }
        return true;
    case TEST:
        message >> text;
        cout << "TEST: " << text << "\n";
        return true;
    case PING: {
        message >> time;
        Message reply(PONG);
        reply << time;
        connection.send(reply);
        return true;
    }
    case remote::RUN:
        return runPart(message, connection);
    case PONG:
        message >> time;
        connection.latency(static_cast<float>(Clock::getTime()) - time);
        s_latencies.write("", "Latency (" + std::to_string(index) + ": " + decimal(connection.latency()));
        return true;
    default:
        connection.fault(WARN, "Unknown message type " + std::to_string(message.type()));
        return false;
    }
}

bool Network::admitted(Connection& connection) {
    if (trusted(connection.address())) return true;
    connection.fault(WARN, "Script from untrusted peer " + connection.address() + " refused.");
    return false;
}

// The parts gather until the last one; then the whole script runs, with what it shows caught
// for the answer. An untrusted peer's parts are refused one by one, and its last part is
// answered with the refusal.
bool Network::runPart(Message& message, Connection& connection) {
    const remote::Run run = remote::readRun(message);
    std::string& script = connection.script();
    if (!admitted(connection)) {
        script.clear();
        if (run.last) {
            answerOnly(connection, run.request, remote::REFUSED,
                       "Script from untrusted peer " + connection.address() + " refused.");
        }
        return false;
    }
    if (script.size() <= SCRIPT_LIMIT) script += run.part; // one past the limit marks it too long
    if (!run.last) return true;
    const std::string text = std::move(script);
    script.clear();
    if (text.size() > SCRIPT_LIMIT) {
        connection.fault(WARN, "Script from " + connection.address() + " refused: longer than " +
                                   std::to_string(SCRIPT_LIMIT) + " bytes.");
        answerOnly(connection, run.request, remote::ERROR,
                   "Script refused: longer than " + std::to_string(SCRIPT_LIMIT) + " bytes.");
        return false;
    }
    Answer answer;
    const int status = tulve::runText(connection.parser(), text, run.name + " from " + connection.address(), run.firstLine);
    answer.send(connection, run.request, status == 0);
    return true;
}

void Network::answerOnly(Connection& connection, int request, int kind, const std::string& why) {
    for (const remote::Reply& reply : {remote::Reply{request, false, kind, why + "\n"}, remote::Reply{request, true, kind, ""}}) {
        Message message = remote::replyMessage(reply);
        connection.send(message);
    }
}

} // namespace qen
