#include "db.h"

#include <fstream>

#include "objectdb/parser.h"

using tulve::OID;

namespace qen {

OID DB::createObject() { return OID::Create(); }

OID DB::createUniqueID() { return OID::Create(); }

void DB::runScript(const char* path) {
    std::ifstream in(path, std::ios::binary);
    tulve::Parser parser;
    in >> parser;
}

OID DB::child(const OID& object, const OID& key) {
    setDefault(object, key, OID::Create());
    return object.Get(key);
}

void DB::setDefault(const OID& object, const OID& key, const OID& value) {
    if (object.Get(key) == tulve::Null) object.Set(key, value);
}

} // namespace qen
