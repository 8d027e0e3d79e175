/*
 * Routes device calls through a static table with one handler per device number; a number that is
 * unset or out of range yields an empty OID.
 */
#include "hobject.h"

namespace tulve {

HObject* HObject::m_hobjs[HObject::DEVICES];

HObject* HObject::Register(int device, HObject* handler) {
    if (static_cast<unsigned>(device) < DEVICES) m_hobjs[device] = handler;
    return handler;
}

OID HObject::Get(int device, const OID& a, const OID& b) {
    if (static_cast<unsigned>(device) >= DEVICES || !m_hobjs[device]) return OID();
    return m_hobjs[device]->OnGet(device, a, b);
}

} // namespace tulve
