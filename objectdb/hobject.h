// Device handlers: built-in functions reached by device number.
#pragma once

#include "oid.h"

namespace tulve {

class HObject {
public:
    static constexpr int DEVICES = 50;

    virtual ~HObject() = default;
    virtual OID OnGet(int device, const OID& a, const OID& b) = 0;

    static HObject* Register(int device, HObject* handler);
    static OID Get(int device, const OID& a, const OID& b);

private:
    static HObject* m_hobjs[DEVICES];
};

} // namespace tulve
