// Helpers shared by the database tests: exact words, text forms and a recording handler.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "support/database_fixture.h"

namespace testsupport {

// All four words; OID's own == ignores word b, so exact checks go through this.
inline std::array<uint32_t, 4> words(const tulve::OID& id) { return {id.a, id.b, id.c, id.d}; }

// The stream form of an identifier or a definition.
template <typename T> std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The stored value, read straight from the store without running any transaction,
// so it shows what has really happened so far inside a handler.
inline tulve::OID stored(const tulve::OID& object, const tulve::OID& key) { return tulve::Object::Find(object)->Get(key); }

struct Change {
    tulve::OID object, key, oldValue, newValue;
};

// A handler that keeps every change it hears of and may react to it. It records
// identifiers only: printing one inside a handler would read the store and so
// run queued work early.
class Recorder : public tulve::Triggerable {
public:
    std::vector<Change> changes;
    std::function<void(const Change&)> react;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override {
        const Change change{object, key, oldValue, newValue};
        changes.push_back(change);
        if (react) react(change);
    }

    std::vector<tulve::OID> keys() const {
        std::vector<tulve::OID> result;
        for (const Change& c : changes) result.push_back(c.key);
        return result;
    }
};

// A fresh database with a few names to use as keys and an object with nothing on it.
class KeysTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        k = tulve::OID("k");
        a = tulve::OID("a");
        b = tulve::OID("b");
        c = tulve::OID("c");
        x = tulve::OID::Create();
    }

    tulve::OID k, a, b, c;
    tulve::OID x;
};

} // namespace testsupport
