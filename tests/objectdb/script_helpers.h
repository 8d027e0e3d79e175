// Helpers shared by the script tests: a database whose output is captured, and
// attributes and string objects read by name.
#pragma once

#include <string>

#include "store_helpers.h"
#include "support/database_fixture.h"

namespace testsupport {

// Attribute key of object, both given by name.
inline tulve::OID attr(const char* object, const char* key) { return tulve::OID(object).Get(tulve::OID(key)); }

// The text a string object holds.
inline std::string stringText(const tulve::OID& object) { return text(tulve::tstring(object)); }

class ScriptTest : public DatabaseTest {
protected:
    CapturedOutput output;
};

} // namespace testsupport
