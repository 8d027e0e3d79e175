/*
 * Connects up to four Wii remotes over HID and mirrors them into QEN.wiimotes. find opens matching
 * devices, and connect gives each the first free place, an object under QEN.wiimotes and a Wiimote
 * whose listener thread queues raw input reports under m_queueLock. Once a frame updateAll drains
 * each queue on the game thread, and handle sends each report by its identifier to the handlers
 * that set buttons, axes, infrared dots and Nunchuk state. Memory reads wait in m_reads and go out
 * one at a time, each reply filling its destination. OnTrigger turns script changes to leds,
 * rumble and ir into output reports.
 */
#include "wiimote.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

// Indexed by place; a null entry is a free place that connect may fill.
Wiimote* Wiimote::s_motes[MAX_MOTES] = {};
// Kept equal to the number of non-null places by connect, updateAll and finalise.
int Wiimote::s_nummotes = 0;
OID Wiimote::BUTTON_LEFT, Wiimote::BUTTON_RIGHT, Wiimote::BUTTON_UP, Wiimote::BUTTON_DOWN, Wiimote::BUTTON_PLUS,
    Wiimote::BUTTON_MINUS, Wiimote::BUTTON_HOME, Wiimote::BUTTON_ONE, Wiimote::BUTTON_TWO, Wiimote::BUTTON_A,
    Wiimote::BUTTON_B, Wiimote::BUTTON_C, Wiimote::BUTTON_Z;

namespace {

// Bounds each blocking read, so the listener sees m_running go false, and disconnect_wii's join
// returns, within about this long.
const int READ_TIMEOUT_MS = 300;
// How long a memory dump waits for the remote's next reply.
const auto REPLY_TIMEOUT = std::chrono::seconds(2);

// Output reports.
const std::uint8_t SET_LEDS = 0x11, SET_MODE = 0x12, SET_CAMERA = 0x13, WRITE_MEMORY = 0x16, READ_MEMORY = 0x17,
                   SET_CAMERA_2 = 0x1a;
// Input reports.
const std::uint8_t STATUS = 0x20, READ_REPLY = 0x21, BUTTONS = 0x30, BUTTONS_ACCEL = 0x31, BUTTONS_ALL = 0x37;
// Report modes.
const std::uint8_t MODE_BUTTONS = 0x30, MODE_ACCEL = 0x31, MODE_IR_EXT = 0x36, MODE_ALL = 0x37;

// Addresses for readData and writeData, sent big-endian in four bytes.
const std::uint32_t REMOTE_CALIBRATION = 0x0016, EXTENSION_INIT = 0x04A40040, NUNCHUK_CALIBRATION = 0x04A40020;
// Together 22 bytes, the size of m_calibration; the Nunchuk's block is read in after the remote's
// 8.
const int REMOTE_CALIBRATION_SIZE = 8, NUNCHUK_CALIBRATION_SIZE = 14;

// Keys of the trigger definitions the constructor makes: 0 to 3 the LEDs, 4 rumble, 5 ir;
// OnTrigger decodes them the same way.
const int LED_KEYS = 4, RUMBLE_KEY = 4, IR_KEY = 5;
// Axes 0 to 2 are the remote's, 3 to 5 the Nunchuk's.
const int REMOTE_AXES = 3, ALL_AXES = 6;


// The Nunchuk scrambles what it sends.
std::uint8_t decode(std::uint8_t b) { return static_cast<std::uint8_t>((b ^ 0x17) + 0x17); }

// Bytes each input report needs after its identifier.
int needed(std::uint8_t id) {
    // 0 marks an identifier handle rejects as unknown. The other counts cover the highest data
    // byte each handler reads: BUTTONS_ACCEL reaches data[4], and BUTTONS_ALL takes all 21 bytes
    // because the Nunchuk bytes run to data[20].
    switch (id) {
    case STATUS: return 3;
    case READ_REPLY: return 1;
    case BUTTONS: return 2;
    case BUTTONS_ACCEL: return 5;
    case BUTTONS_ALL: return Wiimote::REPORT_SIZE - 1;
    default: return 0;
    }
}

} // namespace

// The button table in buttons() points at these statics, so this must run before any report is
// handled.
void Wiimote::initialise() {
    DB::child(QEN, ix::wiimotes);
    BUTTON_LEFT = ix::left;
    BUTTON_RIGHT = ix::right;
    BUTTON_UP = ix::up;
    BUTTON_DOWN = ix::down;
    BUTTON_PLUS = ix::plus;
    BUTTON_MINUS = ix::minus;
    BUTTON_HOME = ix::home;
    BUTTON_ONE = ix::one;
    BUTTON_TWO = ix::two;
    BUTTON_A = ix::a;
    BUTTON_B = ix::b;
    BUTTON_C = ix::c;
    BUTTON_Z = ix::z;
}

void Wiimote::find() {
    if (!platform::startHid()) {
        cout << WARN << "No HID devices\n";
        return;
    }
    // The paths of remotes already held are handed to openHidDevices as the connected list.
    std::vector<std::string> connected;
    for (const Wiimote* mote : s_motes) {
        if (mote != nullptr) connected.push_back(mote->m_device.path);
    }
    std::vector<platform::HidFailure> failures;
    std::vector<platform::HidDevice> devices = platform::openHidDevices(VENDOR, PRODUCT, connected, failures);
    connectFound(std::move(devices), failures);
}

void Wiimote::connectFound(std::vector<platform::HidDevice> devices,
                           const std::vector<platform::HidFailure>& failures) {
    for (const platform::HidFailure& f : failures) cout << WARN << "Cannot open the Wiimote " << f.path << ": " << f.reason << "\n";
    for (platform::HidDevice& device : devices) {
        cout << DEV << "Found a Wiimote!\n";
        connect(std::move(device));
    }
}

bool Wiimote::connect(platform::HidDevice device) {
    // First free place wins: with places 0 and 2 taken a new remote gets place 1 and
    // QEN.wiimotes.1.
    for (int n = 0; n < MAX_MOTES; ++n) {
        if (s_motes[n] != nullptr) continue;
        const OID object = DB::createObject();
        DB::child(QEN, ix::wiimotes).Set(OID(n), object);
        s_motes[n] = new Wiimote(std::move(device), object);
        ++s_nummotes;
        return true;
    }
    return false;
}

void Wiimote::updateAll() {
    for (int n = 0; n < MAX_MOTES; ++n) {
        if (s_motes[n] == nullptr) continue;
        // Reports come first and the lost check after, so a failed remote's last input still
        // reaches the game before it is deleted.
        s_motes[n]->update();
        // What the listener queued before the device failed has been taken above.
        if (!s_motes[n]->lost()) continue;
        cout << WARN << "Wiimote " << n << " disconnected\n";
        // Deleting joins the listener and closes the device through the destructor.
        delete s_motes[n];
        s_motes[n] = nullptr;
        --s_nummotes;
    }
}

void Wiimote::finalise() {
    for (Wiimote*& mote : s_motes) {
        // Each destructor stops its listener before stopHid runs below.
        delete mote;
        mote = nullptr;
    }
    s_nummotes = 0;
    platform::stopHid();
}

Wiimote* Wiimote::wiimote(int index) { return index >= 0 && index < MAX_MOTES ? s_motes[index] : nullptr; }

Wiimote::Wiimote(platform::HidDevice device, const OID& object)
    : m_device(std::move(device)), m_object(object) {
    DB::child(m_object, ix::leds);
    DB::child(m_object, ix::buttons);
    const OID axes = DB::child(m_object, ix::axes);
    // The Y axis gets twice the scale of X and Z; setDefault leaves any value a script already
    // set.
    const float scales[REMOTE_AXES] = {1.0f, 2.0f, 1.0f};
    for (int k = 0; k < REMOTE_AXES; ++k) {
        const OID axis = DB::child(axes, OID(k));
        DB::setDefault(axis, ix::scale, OID(scales[k]));
        DB::setDefault(axis, ix::deadzone, OID(0.001f));
    }
    // Connection: the listener, the full report mode, the calibration, all LEDs off.
    m_running = true;
    // m_running is set first so the loop does not exit at once, and the thread runs before the
    // calibration read goes out so its reply is queued.
    m_listener = std::thread(&Wiimote::listen, this);
    cout << DEV << "Wiimote listen thread started (" << m_listener.get_id() << ")\n";
    // Accelerometer with infrared and extension selects MODE_ALL.
    reportType(true, true);
    handshake();
    leds(0);
    // These definitions watch QEN.wiimotes.<n>.leds.0 to 3, rumble and ir, so a script writing
    // them reaches OnTrigger.
    for (int k = 0; k < LED_KEYS; ++k) m_oid.Define(OID(k), new tulve::Definition(m_object(ix::leds)(OID(k))));
    m_oid.Define(OID(RUMBLE_KEY), new tulve::Definition(m_object(ix::rumble)));
    m_oid.Define(OID(IR_KEY), new tulve::Definition(m_object(ix::ir)));
}

Wiimote::~Wiimote() {
    disconnect_wii();
    // Writes out any odd-report warnings the rate limiter still holds.
    m_oddReports.flush();
}

void Wiimote::disconnect_wii() {
    m_running = false;
    // The join must come before the reset: the listener reads on the reader until it sees
    // m_running false.
    if (m_listener.joinable()) m_listener.join();
    m_device.reader.reset();
    // With the writer gone send returns at once, so later output reports are dropped.
    m_device.writer.reset();
}

void Wiimote::listen() {
    unsigned char report[REPORT_SIZE];
    while (m_running) {
        const int length = m_device.reader->read(report, sizeof report, READ_TIMEOUT_MS);
        // A negative length is a device failure: the flag lets updateAll release the remote, and
        // the thread ends.
        if (length < 0) {
            m_lost = true;
            return;
        }
        // A timeout: the loop goes round to check m_running again.
        if (length == 0) continue;
        Event event;
        event.id = report[0];
        // The identifier byte is kept apart, so length counts only the data bytes after it.
        event.length = length - 1;
        std::memcpy(event.data.data(), report + 1, static_cast<std::size_t>(event.length));
        const std::lock_guard<std::mutex> hold(m_queueLock);
        m_events.push_back(event);
    }
}

std::size_t Wiimote::queued() {
    const std::lock_guard<std::mutex> hold(m_queueLock);
    return m_events.size();
}

// Takes the oldest report; the lock keeps the listener from pushing while it is taken.
bool Wiimote::poll(Event& event) {
    const std::lock_guard<std::mutex> hold(m_queueLock);
    if (m_events.empty()) return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

void Wiimote::update() {
    Event event;
    while (poll(event)) {
        // A read error stops this frame; the remaining reports stay queued for the next update.
        if (!handle(event)) return;
    }
}

bool Wiimote::handle(const Event& event) {
    // Known identifiers with too few bytes are logged as short, others as unknown; both are
    // dropped without stopping the frame.
    if (needed(event.id) == 0 || event.length < needed(event.id)) {
        char text[40];
        std::snprintf(text, sizeof text, "%s wiimote event (%d)", needed(event.id) ? "Short" : "Unknown", event.id);
        m_oddReports.write(WARN, text);
        return true;
    }
    switch (event.id) {
    case STATUS: checkExtension(event); break;
    case READ_REPLY: return readReply(event);
    case BUTTONS: buttons(event); break;
    case BUTTONS_ALL:
        infrared(event);
        nunchuk(event);
        // The full report also carries the accelerometer and buttons, handled as for
        // BUTTONS_ACCEL.
        [[fallthrough]];
    case BUTTONS_ACCEL:
        accelerometer(event);
        buttons(event);
        break;
    }
    return true;
}

void Wiimote::send(std::uint8_t id, const std::uint8_t* data, int length) {
    if (!m_device.writer) return;
    // Every report is REPORT_SIZE bytes, zero-filled after the data; length must stay within 21.
    std::uint8_t report[REPORT_SIZE] = {id};
    std::memcpy(report + 1, data, static_cast<std::size_t>(length));
    if (!m_device.writer->write(report, sizeof report)) cout << ERR << "Write Failed [" << m_device.writer->error() << "]\n";
}

void Wiimote::writeData(std::uint32_t address, const std::uint8_t* data, int length) {
    // Four big-endian address bytes and a length byte: 0x04A40040 goes out as 04 A4 00 40, leaving
    // 16 bytes for data from offset 5.
    std::uint8_t payload[REPORT_SIZE - 1] = {static_cast<std::uint8_t>(address >> 24),
                                             static_cast<std::uint8_t>(address >> 16),
                                             static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                                             static_cast<std::uint8_t>(length)};
    std::memcpy(payload + 5, data, static_cast<std::size_t>(length));
    send(WRITE_MEMORY, payload, sizeof payload);
}

// Reads go out one at a time: the next when the one before has been answered.
void Wiimote::readData(std::uint32_t address, std::uint8_t* destination, std::uint16_t length) {
    m_reads.push_back({address, length, destination});
    // Only a read alone in the queue is sent now; otherwise readReply sends it when the ones
    // before it are answered.
    if (m_reads.size() == 1) sendRead(m_reads.front());
}

void Wiimote::sendRead(const ReadRequest& request) {
    // Address in four bytes and length in two, both big-endian: a length of 14 goes as 00 0E.
    const std::uint8_t payload[6] = {static_cast<std::uint8_t>(request.address >> 24),
                                     static_cast<std::uint8_t>(request.address >> 16),
                                     static_cast<std::uint8_t>(request.address >> 8),
                                     static_cast<std::uint8_t>(request.address),
                                     static_cast<std::uint8_t>(request.length >> 8),
                                     static_cast<std::uint8_t>(request.length)};
    send(READ_MEMORY, payload, sizeof payload);
}

// The reply's error code is the low half of its third byte (the first two are the buttons). Its
// data is taken from the second buttons byte on; the calibration positions rest on that.
bool Wiimote::readReply(const Event& event) {
    // On an error the request stays at the front of m_reads, and returning false stops update for
    // this frame.
    switch (event.data[2] & 0x0f) {
    case 0: break;
    case 8: cout << ERR << "Wiimote read error: Address does not exist.\n"; return false;
    case 7: cout << ERR << "Wiimote read error: Address is write only.\n"; return false;
    default: cout << ERR << "Wiimote read error: unknown\n"; return false;
    }
    // A reply with no read waiting is ignored.
    if (m_reads.empty()) return true;
    const ReadRequest request = m_reads.front();
    std::memcpy(request.destination, event.data.data() + 1, request.length);
    // handleRead runs after the copy, so the calibration bytes it parses are already in place.
    handleRead(request);
    m_reads.pop_front();
    if (!m_reads.empty()) sendRead(m_reads.front());
    return true;
}

void Wiimote::handleRead(const ReadRequest& request) {
    if (request.address == REMOTE_CALIBRATION) {
        cout << DEV << "Reading wiimote calibration...\n";
        const std::uint8_t* c = m_calibration;
        // Bytes 0 to 2 are the zero-g readings, 4 to 6 the one-g readings.
        for (int i = 0; i < 3; ++i) {
            m_remote.zero[i] = c[i];
            m_remote.one[i] = c[4 + i];
        }
        cout << DEV << "Zero: " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << "\n";
        cout << DEV << "G: " << int(c[4]) << "," << int(c[5]) << "," << int(c[6]) << "\n";
    } else if (request.address == NUNCHUK_CALIBRATION) {
        cout << DEV << "Reading wiimote nunchuck calibration...\n";
        std::uint8_t c[NUNCHUK_CALIBRATION_SIZE];
        for (int i = 0; i < NUNCHUK_CALIBRATION_SIZE; ++i) c[i] = decode(m_calibration[REMOTE_CALIBRATION_SIZE + i]);
        for (int i = 0; i < 3; ++i) {
            m_nunchuk.zero[i] = c[i];
            m_nunchuk.one[i] = c[4 + i];
        }
        // Stick X takes bytes 8, 9 and 10 as maximum, minimum and centre; Y takes 11, 12 and 13.
        for (int i = 0; i < 2; ++i) {
            m_stickMax[i] = c[8 + 3 * i];
            m_stickMin[i] = c[9 + 3 * i];
            m_stickCentre[i] = c[10 + 3 * i];
        }
    }
}

void Wiimote::checkExtension(const Event& event) {
    // Bit 0x02 of the status report's third byte tells whether an extension is plugged in.
    m_hasNunchuk = (event.data[2] & 0x02) != 0;
    if (!m_hasNunchuk) {
        reportType(true, false);
        return;
    }
    cout << DEV << "We have a nunchuk.\n";
    const std::uint8_t zero = 0;
    // Writing 0 to EXTENSION_INIT comes before the calibration read, whose reply follows in the
    // queue.
    writeData(EXTENSION_INIT, &zero, 1);
    reportType(true, true);
    readData(NUNCHUK_CALIBRATION, m_calibration + REMOTE_CALIBRATION_SIZE, NUNCHUK_CALIBRATION_SIZE);
}

void Wiimote::buttons(const Event& event) {
    static const struct {
        const OID* name;
        unsigned bit;
    } order[] = {{&BUTTON_TWO, 0x0001},   {&BUTTON_ONE, 0x0002},  {&BUTTON_LEFT, 0x0100}, {&BUTTON_RIGHT, 0x0200},
                 {&BUTTON_UP, 0x0800},    {&BUTTON_DOWN, 0x0400}, {&BUTTON_PLUS, 0x1000}, {&BUTTON_MINUS, 0x0010},
                 {&BUTTON_HOME, 0x0080},  {&BUTTON_A, 0x0008},    {&BUTTON_B, 0x0004}};
    // The two button bytes form one mask: 0x08 then 0x08 gives 0x0808, UP and A held. C and Z come
    // from the Nunchuk instead.
    const unsigned mask = static_cast<unsigned>(event.data[0]) << 8 | event.data[1];
    const OID held = m_object.Get(ix::buttons);
    for (const auto& button : order) held.Set(*button.name, OID((mask & button.bit) != 0));
}

void Wiimote::infrared(const Event& event) {
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* b = event.data.data() + 5 + 3 * i;
        IRDot& dot = m_dots[i];
        dot.visible = !(b[0] == 0xff && b[1] == 0xff && b[2] == 0xff);
        // Each coordinate is ten bits: bytes 0x10, 0x20, 0x50 give x 16 + 256 × 1 = 272 and y 32 +
        // 256 × 1 = 288. Three 0xff bytes mean no dot.
        dot.x = b[0] + 256 * ((b[2] / 16) % 4);
        dot.y = b[1] + 256 * (b[2] / 64);
        cout << "IR Dot: " << dot.x << "," << dot.y << "\n";
    }
}

void Wiimote::nunchuk(const Event& event) {
    std::uint8_t b[6];
    // Bytes 0 and 1 are the stick, 2 to 4 the accelerometer, 5 the buttons.
    for (int i = 0; i < 6; ++i) b[i] = decode(event.data[15 + i]);
    m_stick[0] = b[0];
    m_stick[1] = b[1];
    for (int i = 0; i < 3; ++i) m_nunchuk.raw[i] = b[2 + i];
    cout << DEV << "NC ACCEL X: " << int(b[2]) << "\n";
    const OID held = m_object.Get(ix::buttons);
    // The Nunchuk's button bits are clear while held, hence the comparison with 0.
    held.Set(BUTTON_Z, OID((b[5] & 0x01) == 0));
    held.Set(BUTTON_C, OID((b[5] & 0x02) == 0));
}

void Wiimote::Accelerometer::normalise() {
    // With zero 128 and one-g 154 a raw 150 gives 22 over 26, about 0.85 g.
    for (int i = 0; i < 3; ++i) normal[i] = (raw[i] - zero[i]) / (one[i] - zero[i]);
}

void Wiimote::gforce() {
    m_remote.normalise();
    m_nunchuk.normalise();
}

float Wiimote::gravity(int axis) const {
    // Axes 3 to 5 map to Nunchuk axes 0 to 2.
    return axis < REMOTE_AXES ? m_remote.normal[axis] : m_nunchuk.normal[axis - REMOTE_AXES];
}

void Wiimote::accelerometer(const Event& event) {
    for (int i = 0; i < 3; ++i) m_remote.raw[i] = event.data[2 + i];
    gforce();
    orientation();
}

void Wiimote::orientation() {
    static const float factors[3] = {5.0f, 0.6666f, 5.0f};
    const OID axes = m_object.Get(ix::axes);
    for (int k = 0; k < ALL_AXES; ++k) {
        const OID axis = axes.Get(OID(k));
        // The Nunchuk's axes are only there when a script made them.
        if (axis == tulve::Null || axis.Get(ix::scale) == tulve::Null) continue;
        const float normal = gravity(k);
        // The Nunchuk axes share the remote's factors through k % 3. A remote Y at 0.7 g with
        // factor 0.6666 and scale 2 gives about -0.4.
        float v = (normal - 1.0f) * factors[k % REMOTE_AXES] * static_cast<float>(axis.Get(ix::scale));
        if (static_cast<bool>(axis.Get(ix::invert))) v = -v;
        // A value whose size is under the dead zone is written as 0.
        axis.Set(ix::value, OID(std::fabs(v) >= static_cast<float>(axis.Get(ix::deadzone)) ? v : 0.0f));
    }
}

void Wiimote::OnTrigger(const OID&, const OID& key, const OID&, const OID& newValue) {
    const int k = static_cast<int>(key);
    const bool on = static_cast<bool>(newValue);
    if (k >= 0 && k < LED_KEYS) {
        changeLed(k, on);
    } else if (k == RUMBLE_KEY) {
        changeRumble(on);
    } else if (k == IR_KEY) {
        changeInfrared(on);
    }
}

void Wiimote::reportType(bool accelerometer, bool infrared) {
    // Indexed [accelerometer][infrared]: true, false gives MODE_ACCEL; false, true gives
    // MODE_IR_EXT. The first byte carries the rumble bit so a mode change keeps rumble as it is.
    static const std::uint8_t modes[2][2] = {{MODE_BUTTONS, MODE_IR_EXT}, {MODE_ACCEL, MODE_ALL}};
    const std::uint8_t payload[2] = {rumbleBit(), modes[accelerometer][infrared]};
    send(SET_MODE, payload, sizeof payload);
}

void Wiimote::leds(std::uint8_t bits) {
    // Only the high nibble is kept: LED k is bit k + 4, so 0x30 lights LEDs 1 and 2.
    m_leds = bits & 0xf0;
    const std::uint8_t payload = m_leds | rumbleBit();
    send(SET_LEDS, &payload, 1);
}

void Wiimote::handshake() {
    readData(REMOTE_CALIBRATION, m_calibration, REMOTE_CALIBRATION_SIZE);
}

bool Wiimote::flashWii(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cout << ERR << "Could not open flash file.\n";
        return false;
    }
    std::vector<std::uint8_t> memory(FLASH_SIZE);
    // Reads exactly FLASH_SIZE bytes; a longer file's remainder is ignored.
    in.read(reinterpret_cast<char*>(memory.data()), FLASH_SIZE);
    // A short file would leave the rest of the memory overwritten with whatever came to hand.
    if (in.gcount() != FLASH_SIZE) {
        cout << ERR << "The flash file " << path << " holds fewer than " << FLASH_SIZE << " bytes.\n";
        return false;
    }
    // 16384 bytes in pieces of 10 make 1638 full writes and a last one of 4.
    for (int address = 0; address < FLASH_SIZE; address += FLASH_PIECE) {
        writeData(static_cast<std::uint32_t>(address), memory.data() + address, std::min(FLASH_PIECE, FLASH_SIZE - address));
    }
    return true;
}

bool Wiimote::dumpFlash(const std::string& path) {
    std::vector<std::uint8_t> memory(FLASH_SIZE);
    for (int address = 0; address < FLASH_SIZE; address += FLASH_PIECE) {
        // All 1639 reads are queued, but only the first goes out here; awaitReads drives the rest.
        readData(static_cast<std::uint32_t>(address), memory.data() + address,
                 static_cast<std::uint16_t>(std::min(FLASH_PIECE, FLASH_SIZE - address)));
    }
    if (!awaitReads(memory.data(), memory.size())) {
        cout << ERR << "Wiimote flash dump stopped: the remote did not answer.\n";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(memory.data()), FLASH_SIZE).flush()) {
        cout << ERR << "Cannot save flash dump\n";
        return false;
    }
    return true;
}

bool Wiimote::awaitReads(const std::uint8_t* destination, std::size_t size) {
    // A request counts as this call's when its destination falls inside the buffer.
    const auto into = [&](const ReadRequest& r) { return r.destination >= destination && r.destination < destination + size; };
    auto last = std::chrono::steady_clock::now();
    Event event;
    while (std::any_of(m_reads.begin(), m_reads.end(), into)) {
        const auto now = std::chrono::steady_clock::now();
        if (poll(event)) {
            // Any report resets the timeout, and every report is handled here on the calling
            // thread, buttons and axes included.
            last = now;
            if (handle(event)) continue;
        } else if (!m_lost && m_device.reader && now - last < REPLY_TIMEOUT) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // A read that failed or was never answered: the bytes it would fill go with this call, and
        // a read queued behind them is sent.
        const bool sentOurs = into(m_reads.front());
        m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), into), m_reads.end());
        if (sentOurs && !m_reads.empty()) sendRead(m_reads.front());
        return false;
    }
    return true;
}

void Wiimote::changeLed(int led, bool on) {
    // LED 0 is bit 0x10, LED 3 bit 0x80.
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << (led + 4));
    leds(on ? m_leds | bit : m_leds & ~bit);
}

void Wiimote::changeRumble(bool on) {
    // An unchanged state sends nothing.
    if (on == m_rumbling) return;
    m_rumbling = on;
    const std::uint8_t payload = (m_leds & 0xf0) | rumbleBit();
    send(SET_CAMERA, &payload, 1);
}

void Wiimote::changeInfrared(bool on) {
    // On sends 0x04 with the rumble bit; off sends the LED nibble with the rumble bit. Both camera
    // reports get the same byte.
    const std::uint8_t payload = on ? static_cast<std::uint8_t>(0x04 | rumbleBit()) : (m_leds & 0xf0) | rumbleBit();
    send(SET_CAMERA, &payload, 1);
    send(SET_CAMERA_2, &payload, 1);
    if (on) cout << DEV << "IR Enabled...\n";
}

} // namespace qen
