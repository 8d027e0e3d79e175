#include "tulve.h"

namespace tulve {

namespace {

const OID FIRST_OBJECT(1, 0, 0, 0);
const int OBJECTS = 1000000;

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
