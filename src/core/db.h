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
    static int runScript(const char* path);
    // Attribute key of object, first given a fresh object when it is Null.
    static tulve::OID child(const tulve::OID& object, const tulve::OID& key);
    // Gives key the value only when it is Null, so that scripts can preset every setting.
    static void setDefault(const tulve::OID& object, const tulve::OID& key, const tulve::OID& value);
};

} // namespace qen
