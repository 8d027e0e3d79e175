// Wii remotes reach the game through QEN.wiimotes.<n>: buttons True while held, tilt as axes
// with scale, dead zone and inversion, and leds, rumble and ir that scripts switch. Each remote
// has a listener thread that queues its input reports; the game drains the queues once a frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objectdb/object.h"
#include "src/core/ratelimiter.h"
#include "src/platform/hidapi_device.h"

namespace qen {

class Wiimote : public tulve::Triggerable {
public:
    static constexpr int MAX_MOTES = 4;
    static constexpr unsigned short VENDOR = 0x057E;
    static constexpr unsigned short PRODUCT = 0x0306;
    // An output report: its identifier and 21 bytes.
    static constexpr int REPORT_SIZE = 22;
    // The remote's memory that flashWii writes and dumpFlash reads, a piece a report.
    static constexpr int FLASH_SIZE = 16384;
    static constexpr int FLASH_PIECE = 10;

    static tulve::OID BUTTON_LEFT, BUTTON_RIGHT, BUTTON_UP, BUTTON_DOWN, BUTTON_PLUS, BUTTON_MINUS, BUTTON_HOME,
        BUTTON_ONE, BUTTON_TWO, BUTTON_A, BUTTON_B, BUTTON_C, BUTTON_Z;

    // Prepares QEN.wiimotes; looks for no remote.
    static void initialise();
    // Connects every remote present that is not connected yet.
    static void find();
    // Connects the devices found, and names each one that could not be opened with its reason.
    static void connectFound(std::vector<platform::HidDevice> devices, const std::vector<platform::HidFailure>& failures);
    // Connects one opened device as the next remote; false (the device closed) when all places are taken.
    static bool connect(platform::HidDevice device);
    // Once a frame: every remote's queued reports; a remote whose device failed is released.
    static void updateAll();
    static void finalise();
    static int count() { return s_nummotes; }
    // The remote in this place; null for an empty place.
    static Wiimote* wiimote(int index);

    struct IRDot {
        bool visible = false;
        int x = 0, y = 0;
    };

    Wiimote(platform::HidDevice device, const tulve::OID& object);
    ~Wiimote() override;
    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;

    // Turns the queued reports into attribute changes, oldest first.
    void update();
    // Reports the listener has queued and update has not taken yet.
    std::size_t queued();
    bool lost() const { return m_lost; }
    bool hasNunchuk() const { return m_hasNunchuk; }
    const IRDot& dot(int i) const { return m_dots[i]; }
    // Asks for the buttons alone or with the accelerometer, each with infrared and extension or without.
    void reportType(bool accelerometer, bool infrared);
    // The LEDs from the high nibble.
    void leds(std::uint8_t bits);
    // Reads the remote's accelerometer calibration again.
    void handshake();
    // Stops the listener and closes the device; the remote keeps its place but hears and says nothing.
    void disconnect_wii();
    // Works out the gravity on each axis again from the last readings and the calibration.
    void gforce();
    // Gravity along remote X, Y, Z (0 to 2) and Nunchuk X, Y, Z (3 to 5), in g.
    float gravity(int axis) const;
    // Writes the first FLASH_SIZE bytes of a file into the remote's memory from address 0.
    bool flashWii(const std::string& path);
    // Reads the remote's memory from address 0 into a file, handling reports until every piece is
    // in; false when the remote stops answering or the file cannot be written.
    bool dumpFlash(const std::string& path);

private:
    // One queued input report: its identifier, the bytes after it (zero-filled), and how many came.
    struct Event {
        std::uint8_t id = 0;
        std::array<std::uint8_t, REPORT_SIZE - 1> data{};
        int length = 0;
    };
    struct ReadRequest {
        std::uint32_t address;
        std::uint16_t length;
        std::uint8_t* destination;
    };
    struct Accelerometer {
        float raw[3] = {}, zero[3] = {}, one[3] = {}, normal[3] = {};
        void normalise();
    };

    static Wiimote* s_motes[MAX_MOTES];
    static int s_nummotes;

    void listen();
    bool poll(Event& event);
    // False when processing must stop for this frame.
    bool handle(const Event& event);
    void send(std::uint8_t id, const std::uint8_t* data, int length);
    void writeData(std::uint32_t address, const std::uint8_t* data, int length);
    void readData(std::uint32_t address, std::uint8_t* destination, std::uint16_t length);
    void sendRead(const ReadRequest& request);
    // Handles reports until no pending read fills the bytes at destination.
    bool awaitReads(const std::uint8_t* destination, std::size_t size);
    bool readReply(const Event& event);
    void handleRead(const ReadRequest& request);
    void checkExtension(const Event& event);
    void buttons(const Event& event);
    void infrared(const Event& event);
    void nunchuk(const Event& event);
    void accelerometer(const Event& event);
    void orientation();
    void changeLed(int led, bool on);
    void changeRumble(bool on);
    void changeInfrared(bool on);
    std::uint8_t rumbleBit() const { return m_rumbling ? 1 : 0; }

    // The listener thread reads on the reader, the game thread writes on the writer.
    platform::HidDevice m_device;
    std::thread m_listener;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lost{false};
    std::mutex m_queueLock;
    std::deque<Event> m_events;
    std::uint8_t m_leds = 0;
    bool m_rumbling = false;
    tulve::OID m_object;
    // The remote's accelerometer calibration (8 bytes), then the Nunchuk's (14 bytes).
    std::uint8_t m_calibration[22] = {};
    std::deque<ReadRequest> m_reads;
    Accelerometer m_remote, m_nunchuk;
    float m_stickMax[2] = {}, m_stickMin[2] = {}, m_stickCentre[2] = {}, m_stick[2] = {};
    bool m_hasNunchuk = false;
    IRDot m_dots[4];
    // A remote that sends what it should not sends it often.
    RateLimiter m_oddReports;
};

} // namespace qen
