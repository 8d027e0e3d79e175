// Reads, and writes of attributes that already exist, make no heap allocations
// once the store has warmed up: only creating objects and attributes allocates.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "support/allocation_counter.h"
#include "support/database_fixture.h"

namespace {

using tulve::OID;

class CountingHandler : public tulve::Triggerable {
public:
    void OnTrigger(const OID&, const OID&, const OID&, const OID&) override { ++calls; }
    int calls = 0;
};

// Objects as the engine has them: a few dozen attributes, one watched by a
// handler, and an attribute defined as the path a.x.
class AllocationTest : public testsupport::DatabaseTest {
protected:
    static const int ATTRIBUTES = 40;
    static const int RUNS = 100;

    void SetUp() override {
        DatabaseTest::SetUp();
        handler = std::make_unique<CountingHandler>();
        for (int i = 0; i < ATTRIBUTES; ++i) {
            const OID key(("attribute" + std::to_string(i)).c_str());
            object.Set(key, OID(i));
            handler->notifier().Set(key, OID(i));
        }
        a.Set(x, OID(0));
        b.Define(k, new tulve::Definition(a(x)));
    }
    void TearDown() override {
        handler.reset();
        DatabaseTest::TearDown();
    }

    // The allocations of RUNS runs of op, after a few runs that warm the store up.
    static std::size_t steadyAllocations(const std::function<void()>& op) {
        for (int i = 0; i < 4; ++i) op();
        testsupport::AllocationCounter counter;
        for (int i = 0; i < RUNS; ++i) op();
        return counter.count();
    }

    const OID& changing() { return VALUES[turn ^= 1]; }

    const OID VALUES[2] = {OID(1), OID(2)};
    int turn = 0;
    OID object = OID::Create(), a = OID::Create(), b = OID::Create();
    const OID key{"attribute20"}, missing{"missing"}, x{"x"}, k{"k"}, width{"width"};
    std::unique_ptr<CountingHandler> handler;
};

// Without this the other tests could pass with a counter that sees nothing.
TEST_F(AllocationTest, CountsTheStoresAllocations) {
    testsupport::AllocationCounter counter;
    OID(0, 0, 1, 123456).Get(key); // the first read of an identifier creates its object
    EXPECT_GT(counter.count(), 0u);
}

TEST_F(AllocationTest, ReadsAndChangesOfExistingAttributesAllocateNothing) {
    const struct {
        const char* name;
        std::function<void()> op;
    } cases[] = {
        {"Get of an existing attribute", [&] { EXPECT_EQ(object.Get(key), OID(20)); }},
        {"Get of a missing key of an existing object", [&] { EXPECT_EQ(object.Get(missing), Null); }},
        {"GetDefinition", [&] { EXPECT_NE(b.GetDefinition(k), nullptr); }},
        {"iteration", [&] {
             int count = 0;
             for (OID key = object.First(); key != object.End(); key = object.Next()) ++count;
             EXPECT_EQ(count, ATTRIBUTES);
         }},
        {"multi-read transaction", [&] {
             OID first, second;
             tulve::ttx* t = tulve::ttx::New();
             t->Variable(2, first);
             t->Variable(3, second);
             t->Begin(object);
             t->Get(key, 2);
             t->Get(OID("attribute3"), 3);
             t->building = 0;
             t->Execute(tulve::ttx::RETURN_TO_POOL);
             EXPECT_EQ(first, OID(20));
             EXPECT_EQ(second, OID(3));
         }},
        {"name to identifier", [&] { EXPECT_EQ(OID("width"), width); }},
        {"identifier to name", [&] { EXPECT_STREQ(OID::LookupIndex(width), "width"); }},
        {"Set of a changed value with a handler", [&] {
             const int before = handler->calls;
             handler->notifier().Set(key, changing());
             EXPECT_EQ(handler->calls, before + 1);
         }},
        {"Set that re-evaluates a dependent definition", [&] {
             const OID value = changing();
             a.Set(x, value);
             EXPECT_EQ(b.Get(k), value);
         }},
        {"Set of the value already stored", [&] { object.Set(key, OID(20)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(steadyAllocations(c.op), 0u);
    }
}

} // namespace
