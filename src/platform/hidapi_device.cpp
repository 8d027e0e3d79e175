/*
 * Opens HID devices through hidapi twice each, so that reading and writing use separate handles.
 * openHidDevices enumerates the matching devices, skips the given paths, and for each device tries
 * a reader and then a writer. A device with both handles goes into the result; one that lacks
 * either goes to failures with the reason. Each handle closes its hidapi device when deleted.
 */
#include "hidapi_device.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

namespace qen::platform {

namespace {

std::string narrow(const wchar_t* text) {
    if (text == nullptr) return "unknown error";
    std::string out;
    for (; *text != L'\0'; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

class HidapiHandle : public HidHandle {
public:
    explicit HidapiHandle(hid_device* device) : m_device(device) {}
    ~HidapiHandle() override { hid_close(m_device); }

    int read(unsigned char* buffer, std::size_t size, int timeoutMs) override {
        return hid_read_timeout(m_device, buffer, size, timeoutMs);
    }
    bool write(const unsigned char* data, std::size_t size) override {
        return hid_write(m_device, data, size) >= 0;
    }
    std::string error() const override { return narrow(hid_error(m_device)); }

private:
    hid_device* m_device;
};

// A handle on the device, or null with the reason in reason.
std::unique_ptr<HidHandle> openHandle(const char* path, std::string& reason) {
    // errno is cleared so that a value left over from an earlier call is not taken as this
    // failure's reason.
    errno = 0;
    if (hid_device* device = hid_open_path(path)) return std::make_unique<HidapiHandle>(device);
    // The system's reason says most (permissions on the device node, usually); hidapi's own
    // text is the fallback.
    const int code = errno;
    reason = code != 0 ? std::strerror(code) : narrow(hid_error(nullptr));
    return nullptr;
}

} // namespace

bool startHid() { return hid_init() == 0; }

void stopHid() { hid_exit(); }

std::vector<HidDevice> openHidDevices(unsigned short vendor, unsigned short product,
                                      const std::vector<std::string>& skip, std::vector<HidFailure>& failures) {
    std::vector<HidDevice> found;
    hid_device_info* all = hid_enumerate(vendor, product);
    for (const hid_device_info* info = all; info != nullptr; info = info->next) {
        HidDevice device{info->path, nullptr, nullptr};
        if (std::find(skip.begin(), skip.end(), device.path) != skip.end()) continue;
        std::string reason;
        device.reader = openHandle(info->path, reason);
        // The writer is tried only when the reader opened. If the writer fails, the reader is
        // dropped along with the device, and reason holds the message from whichever open failed.
        if (device.reader) device.writer = openHandle(info->path, reason);
        if (device.writer) {
            found.push_back(std::move(device));
        } else {
            // The device's path is recorded with the reason from the open that failed.
            failures.push_back({device.path, reason});
        }
    }
    hid_free_enumeration(all);
    return found;
}

} // namespace qen::platform
