// Small helpers on the object database for engine code.
#pragma once

#include "objectdb/oid.h"

namespace qen {

class DB {
public:
    // A fresh object identifier; the two are the same.
    static tulve::OID createObject();
    static tulve::OID createUniqueID();
    // Runs a script file with a new parser, reporting what goes wrong with the file's name and
    // line; returns 0, or 1 when it could not be read or an error was reported while it ran.
    // Statements apply to current, when given, as after "%using current;". While files are
    // watched, the file runs again whenever it changes.
    static int runScript(const char* path, const tulve::OID& current = tulve::Null);
    // Runs the script file again, as runScript does, whenever it changes while files are watched.
    static void watchScript(const char* path, const tulve::OID& current = tulve::Null);
    // Attribute key of object, first given a fresh object when it is Null.
    static tulve::OID child(const tulve::OID& object, const tulve::OID& key);
    // Gives key the value only when it is Null, so that scripts can preset every setting.
    static void setDefault(const tulve::OID& object, const tulve::OID& key, const tulve::OID& value);
};

} // namespace qen
