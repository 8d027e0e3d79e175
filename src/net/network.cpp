#include "network.h"

#include "objectdb/definition.h"
#include "objectdb/parser.h"
#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/clock.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Network::NetworkNotify* Network::s_notif = nullptr;
OID Network::s_prepared = tulve::Null;
Connection* Network::s_connections[MAX_CONNECTIONS] = {};
int Network::s_number = 0;
int Network::s_sock = -1;
int Network::s_usock = -1;

namespace {

// Keys of the handler's object.
enum Follower { LISTENING = 0, CONNECT = 1 };

const char* const DEFAULT_TRUSTED = "127.0.0.1";


} // namespace

OID Network::object() { return QEN.Get(ix::network); }

OID Network::connections() { return object().Get(ix::connections); }

void Network::initialise() {
    s_sock = s_usock = -1;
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
        cout << ERR << "Max connections reached.\n";
        return -1;
    }
    place(index, new Connection(placeObject(index), address, static_cast<unsigned short>(port), tcp));
    return index;
}

// The highest free place in use, else a new one; -1 when all are taken.
int Network::nextPlace() {
    for (int i = s_number - 1; i >= 0; --i) {
        if (!s_connections[i]) return i;
    }
    return s_number < MAX_CONNECTIONS ? s_number : -1;
}

int Network::freePlace() {
    const int index = nextPlace();
    if (index == s_number) ++s_number;
    return index;
}

// The object of the place the next connection takes waits there beforehand, fresh: a script
// may set its message before the connection is made (in a triggered macro the connect runs
// only after the macro's later statements have read the place).
void Network::prepareNextPlace() {
    const int index = nextPlace();
    if (index < 0 || (connections().Get(OID(index)) == s_prepared && s_prepared != tulve::Null)) return;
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

void Network::acceptConnection() {
    const int index = freePlace();
    std::string address;
    const int peer = platform::acceptPeer(s_sock, address);
    if (index < 0) {
        cout << ERR << "Max connections reached.\n";
        platform::closeSocket(peer);
        return;
    }
    if (peer < 0) {
        cout << ERR << "Could not accept connection.\n";
        return;
    }
    place(index, new Connection(placeObject(index), peer, address.c_str(), 0, true));
}

// The frame -------------------------------------------------------------------

void Network::update() {
    if (!s_notif) return;
    removeClosed();
    for (int i = 0; i < s_number; ++i) {
        if (!s_connections[i]) continue;
        handleInbox(i);
        if (s_connections[i] && s_connections[i]->connected()) ping(*s_connections[i]);
    }
    for (int pass = 0; pass < MAX_PASSES && poll(); ++pass) {
    }
}

void Network::wait(double seconds) {
    std::vector<platform::PollEntry> entries;
    setDescriptors(entries);
    platform::pollSockets(entries, static_cast<int>(seconds * 1000));
}

// Connections closed before this update go, with their objects: the frame since has seen them
// terminated and handled their last messages.
void Network::removeClosed() {
    bool freed = false;
    for (int i = 0; i < s_number; ++i) {
        Connection*& connection = s_connections[i];
        if (!connection || connection->open() || connection->hasMail()) continue;
        const OID object = connection->object(), notifier = connection->notifier();
        delete connection;
        connection = nullptr;
        if (connections().Get(OID(i)) == object) connections().Set(OID(i), tulve::Null);
        tulve::Object::Remove(notifier);
        tulve::Object::Remove(object);
        freed = true;
    }
    if (freed) prepareNextPlace();
}

void Network::handleInbox(int index) {
    while (Connection* connection = s_connections[index]) {
        const std::unique_ptr<Message> message = connection->receive();
        if (!message) return;
        defaultHandler(message.get(), index);
    }
}

void Network::ping(Connection& connection) {
    const float now = static_cast<float>(Clock::getTime());
    if (now < connection.lastPing() + PING_INTERVAL) return;
    Message message(PING);
    message << now;
    connection.send(message);
    connection.lastPing(now);
}

std::vector<int> Network::setDescriptors(std::vector<platform::PollEntry>& entries) {
    entries.assign(2, platform::PollEntry{});
    entries[0].socket = s_sock;
    entries[1].socket = s_usock;
    entries[0].read = entries[1].read = true;
    std::vector<int> places;
    for (int i = 0; i < s_number; ++i) {
        Connection* connection = s_connections[i];
        if (!connection || !connection->open()) continue;
        platform::PollEntry entry;
        entry.socket = connection->socket();
        entry.read = connection->connected() && !connection->inboxFull();
        entry.write = connection->wantsWrite();
        entries.push_back(entry);
        places.push_back(i);
    }
    return places;
}

// One pass of the polling loop; false when nothing was ready to be done.
bool Network::poll() {
    std::vector<platform::PollEntry> entries;
    const std::vector<int> places = setDescriptors(entries);
    if (platform::pollSockets(entries) == 0) return false;
    bool acted = false;
    if (entries[0].readable) {
        acceptConnection();
        acted = true;
    }
    if (entries[1].readable) {
        discardDatagram();
        acted = true;
    }
    for (size_t k = 0; k < places.size(); ++k) {
        Connection* connection = s_connections[places[k]];
        const platform::PollEntry& entry = entries[k + 2];
        if (entry.writable || (entry.failed && connection->connecting())) {
            connection->writable();
            acted = true;
        }
        if (entry.read && (entry.readable || entry.failed)) {
            connection->receiveMsg();
            acted = true;
        }
    }
    return acted;
}

void Network::discardDatagram() {
    cout << WARN << "Received UDP message\n";
    unsigned char datagram[Message::BUFFER_SIZE];
    platform::receiveSome(s_usock, datagram, sizeof datagram);
}

// Messages --------------------------------------------------------------------

void Network::defaultHandler(Message* message, int index) {
    Connection* connection = s_connections[index];
    std::string text;
    float time = 0;
    switch (message->type()) {
    case SCRIPT:
        *message >> text;
        if (trusted(connection->address())) {
            tulve::Parser parser;
            parser << text.c_str();
        } else {
            connection->fault(WARN, "Script from untrusted peer " + connection->address() + " refused.");
        }
        break;
    case TEST:
        *message >> text;
        cout << "TEST: " << text << "\n";
        break;
    case PING: {
        *message >> time;
        Message reply(PONG);
        reply << time;
        connection->send(reply);
        break;
    }
    case PONG:
        *message >> time;
        connection->latency(static_cast<float>(Clock::getTime()) - time);
        cout << "Latency (" << index << ": " << connection->latency() << "\n";
        break;
    default:
        connection->fault(WARN, "Unknown message type " + std::to_string(message->type()));
        break;
    }
}

} // namespace qen
