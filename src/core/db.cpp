#include "db.h"

#include "objectdb/parser.h"

using tulve::OID;

namespace qen {

OID DB::createObject() { return OID::Create(); }

OID DB::createUniqueID() { return OID::Create(); }

int DB::runScript(const char* path) {
    tulve::Parser parser;
    return tulve::runFile(parser, path);
}

// An object is made only when the key holds none: one made on every call would be kept for ever.
OID DB::child(const OID& object, const OID& key) {
    const OID existing = object.Get(key);
    if (existing != tulve::Null) return existing;
    const OID made = OID::Create();
    object.Set(key, made);
    return made;
}

void DB::setDefault(const OID& object, const OID& key, const OID& value) {
    if (object.Get(key) == tulve::Null) object.Set(key, value);
}

} // namespace qen
