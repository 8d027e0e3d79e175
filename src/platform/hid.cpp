/*
 * Opens HID devices through hidapi. openHidDevices enumerates the devices matching vendor and
 * product and skips paths already given. It wraps each device it can open in a transport that
 * forwards reads and writes to hidapi and closes the device when the transport is deleted.
 * startHid and stopHid wrap hidapi's library start and end.
 */
#include "hid.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cwchar>

namespace qen::platform {

namespace {

// Keeps ASCII characters and turns every other wide character into '?', so the error text stays
// one byte per character; a null text gives a fixed message.
std::string narrow(const wchar_t* text) {
    if (text == nullptr) return "unknown error";
    std::string out;
    for (; *text != L'\0'; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

class HidapiTransport : public HidTransport {
public:
    HidapiTransport(hid_device* device, std::string path) : m_device(device), m_path(std::move(path)) {}
    ~HidapiTransport() override { hid_close(m_device); }

    int read(unsigned char* buffer, std::size_t size, int timeoutMs) override {
        return hid_read_timeout(m_device, buffer, size, timeoutMs);
    }
    bool write(const unsigned char* data, std::size_t size) override {
        return hid_write(m_device, data, size) >= 0;
    }
    std::string path() const override { return m_path; }
    std::string error() const override { return narrow(hid_error(m_device)); }

private:
    hid_device* m_device;
    std::string m_path;
};

} // namespace

bool startHid() { return hid_init() == 0; }

void stopHid() { hid_exit(); }

std::vector<std::unique_ptr<HidTransport>> openHidDevices(unsigned short vendor, unsigned short product,
                                                          const std::vector<std::string>& skip) {
    std::vector<std::unique_ptr<HidTransport>> found;
    hid_device_info* all = hid_enumerate(vendor, product);
    for (const hid_device_info* info = all; info != nullptr; info = info->next) {
        const std::string path = info->path;
        // A path on the skip list is passed over, so a device that is already open is not opened
        // twice.
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) continue;
        // A device that cannot be opened is left out without any report.
        if (hid_device* device = hid_open_path(info->path)) found.push_back(std::make_unique<HidapiTransport>(device, path));
    }
    hid_free_enumeration(all);
    return found;
}

} // namespace qen::platform
