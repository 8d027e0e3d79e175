// The defaults rule and child objects: a key gets a value or an object only when it holds none.
#include <gtest/gtest.h>

#include "src/core/db.h"
#include "src/core/index.h"
#include "support/database_fixture.h"

namespace {

using qen::DB;
using tulve::OID;

class DBTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        qen::createIndices();
    }
};

TEST_F(DBTest, ADefaultFillsOnlyANullAttribute) {
    const OID object = OID::Create();
    object.Set(qen::ix::x, OID(5));
    DB::setDefault(object, qen::ix::x, OID(1));
    DB::setDefault(object, qen::ix::y, OID(2));
    EXPECT_EQ(object.Get(qen::ix::x), OID(5));
    EXPECT_EQ(object.Get(qen::ix::y), OID(2));
}

// Callers ask for a child every frame: one that exists costs no identifier, since the
// identifiers a database hands out are finite and never come back.
TEST_F(DBTest, AChildIsMadeOnceAndAskingAgainMakesNothing) {
    const OID parent = OID::Create();
    const OID child = DB::child(parent, qen::ix::window);
    ASSERT_NE(child, tulve::Null);
    const OID before = OID::Create();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(DB::child(parent, qen::ix::window), child);
    const OID after = OID::Create();
    EXPECT_EQ(after.d - before.d, 1u) << "identifiers were used up by children that already existed";
}

} // namespace
