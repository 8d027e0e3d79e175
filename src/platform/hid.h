// HID devices by vendor and product, behind a transport the engine reads and writes reports
// through; tests put a scripted device in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qen::platform {

// One open HID device; closed when deleted. read runs on a listener thread while write runs on
// the game thread, so implementations must allow the two at once.
class HidTransport {
public:
    virtual ~HidTransport() = default;
    // One input report (its identifier first) into buffer: the bytes read, 0 when none arrived
    // within timeoutMs, -1 when the device failed or went away.
    virtual int read(unsigned char* buffer, std::size_t size, int timeoutMs) = 0;
    // One output report, its identifier first; false when the device refused it.
    virtual bool write(const unsigned char* data, std::size_t size) = 0;
    // What names the device, so that one found twice is opened once.
    virtual std::string path() const = 0;
    // The system's description of the last failure.
    virtual std::string error() const = 0;
};

bool startHid();
void stopHid();
// Every present device with this vendor and product that could be opened, skipping the paths given.
std::vector<std::unique_ptr<HidTransport>> openHidDevices(unsigned short vendor, unsigned short product,
                                                          const std::vector<std::string>& skip);

} // namespace qen::platform
