// HID devices by vendor and product, behind handles the engine reads and writes reports
// through; tests put scripted handles in their place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qen::platform {

// One open handle on a HID device; closed when deleted. A handle keeps state that every call
// replaces (the description of its last failure), so each handle serves one thread only.
class HidHandle {
public:
    virtual ~HidHandle() = default;
    // One input report (its identifier first) into buffer: the bytes read, 0 when none arrived
    // within timeoutMs, -1 when the device failed or went away.
    virtual int read(unsigned char* buffer, std::size_t size, int timeoutMs) = 0;
    // One output report, its identifier first; false when the device refused it.
    virtual bool write(const unsigned char* data, std::size_t size) = 0;
    // The system's description of this handle's last failure.
    virtual std::string error() const = 0;
};

// A device opened twice: a listener thread reads on one handle while the game thread writes on
// the other.
struct HidDevice {
    std::string path; // what names the device, so that one found twice is opened once
    std::unique_ptr<HidHandle> reader, writer;
};

// A device that was found but could not be opened.
struct HidFailure {
    std::string path, reason;
};

bool startHid();
void stopHid();
// Every present device with this vendor and product, skipping the paths given; those that could
// not be opened go to failures.
std::vector<HidDevice> openHidDevices(unsigned short vendor, unsigned short product,
                                      const std::vector<std::string>& skip, std::vector<HidFailure>& failures);

} // namespace qen::platform
