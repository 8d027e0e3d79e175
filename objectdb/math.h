// The math device: answers the four arithmetic device numbers.
#pragma once

#include "hobject.h"

namespace tulve::devices {

class Math : public HObject {
public:
    Math();
    ~Math() override;
    // The arithmetic of the device's number on a and b, as a double.
    OID OnGet(int device, const OID& a, const OID& b) override;
};

} // namespace tulve::devices
