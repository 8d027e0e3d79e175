#include "db.h"

#include <string>

#include "objectdb/parser.h"
#include "src/core/filewatch.h"

using tulve::OID;

namespace qen {

OID DB::createObject() { return OID::Create(); }

OID DB::createUniqueID() { return OID::Create(); }

namespace {

// The owner of every script's watch: a file runs again once for each change.
const char s_scripts = 0;

int run(const std::string& path, const OID& current) {
    tulve::Parser parser;
    if (current != tulve::Null) parser.current = current;
    return tulve::runFile(parser, path);
}

} // namespace

int DB::runScript(const char* path, const OID& current) {
    watchScript(path, current);
    return run(path, current);
}

// What goes wrong as the file runs again is reported with its file and lines.
void DB::watchScript(const char* path, const OID& current) {
    FileWatch::watch(path, &s_scripts, [file = std::string(path), current] {
        return run(file, current) == 0 ? std::string() : FileWatch::SAID;
    });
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
