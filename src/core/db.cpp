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

OID DB::settings(const OID& object, const OID& key) {
    if (object.Get(key) == tulve::Null) object.Set(key, OID::Create());
    return object.Get(key);
}

} // namespace qen
