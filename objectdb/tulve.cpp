#include "tulve.h"

#include <cstdint>

namespace tulve {

namespace {

// Objects are <1:0:0:0>, <1:0:0:1> and on, counted in words c and d: more of them than memory
// can hold, so a run never runs out of identifiers while it has memory for the objects.
// Word b stays 0: identifiers differing only there would be one object.
const OID FIRST_OBJECT(1, 0, 0, 0);
const int64_t OBJECTS = INT64_MAX;

} // namespace

void Initialise() {
    Diagnostics::reset();
    ttx::Init();
    Object::Init();
    OID::Register(FIRST_OBJECT, OBJECTS);
    OID::Init();
    devices::Initialise();
    const OID core("core");
    Local.Set(core, OID::Create());
    Parser::Init();
}

void Finalise() {
    Parser::Final();
    devices::Finalise();
    OID::Final();
    Object::Final();
    ttx::Final();
}

} // namespace tulve
