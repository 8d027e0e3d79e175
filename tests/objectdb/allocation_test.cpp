// Reads, and writes of attributes that already exist, make no heap allocations
// once the store has warmed up: only creating objects and attributes allocates.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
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
    static constexpr int ATTRIBUTES = 40;
    static constexpr int RUNS = 100;

    void SetUp() override {
        DatabaseTest::SetUp();
        // Names and identifiers are made here: before the database is up there are none.
        key = OID("attribute20");
        missing = OID("missing");
        x = OID("x");
        k = OID("k");
        width = OID("width");
        object = OID::Create();
        a = OID::Create();
        b = OID::Create();
        handler = std::make_unique<CountingHandler>();
        for (int i = 0; i < ATTRIBUTES; ++i) {
            std::string name = "attribute";
            name += std::to_string(i);
            const OID attribute(name.c_str());
            object.Set(attribute, OID(i));
            handler->notifier().Set(attribute, OID(i));
        }
        a.Set(x, OID(0));
        b.Define(k, new tulve::Definition(a(x)));
    }
    void TearDown() override {
        handler.reset();
        DatabaseTest::TearDown();
    }

    // The allocations of RUNS runs of op, after a few runs that warm the store up.
    // op answers whether it did what it should.
    static std::size_t steadyAllocations(const std::function<bool()>& op) {
        bool worked = true;
        for (int i = 0; i < 4; ++i) worked = op() && worked;
        std::size_t count = 0;
        {
            testsupport::AllocationCounter counter;
            for (int i = 0; i < RUNS; ++i) worked = op() && worked;
            count = counter.count();
        }
        EXPECT_TRUE(worked);
        return count;
    }

    const OID& changing() { return VALUES[turn ^= 1]; }

    const OID VALUES[2] = {OID(1), OID(2)};
    int turn = 0;
    OID object, a, b, key, missing, x, k, width;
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
        std::function<bool()> op;
    } cases[] = {
        {"Get of an existing attribute", [&] { return object.Get(key) == OID(20); }},
        {"Get of a missing key of an existing object", [&] { return object.Get(missing) == tulve::Null; }},
        {"GetDefinition", [&] { return b.GetDefinition(k) != nullptr; }},
        {"iteration", [&] {
             int count = 0;
             for (OID id = object.First(); id != object.End(); id = object.Next()) ++count;
             return count == ATTRIBUTES;
         }},
        {"multi-read transaction", [&] {
             OID first, second;
             tulve::ttx* t = tulve::ttx::New();
             t->Variable(2, first);
             t->Variable(3, second);
             t->Begin(object);
             t->Get(key, 2);
             t->Get(OID("attribute3"), 3);
             t->EndBuilding();
             t->Execute(tulve::ttx::RETURN_TO_POOL);
             return first == OID(20) && second == OID(3);
         }},
        {"name to identifier", [&] { return OID("width") == width; }},
        {"identifier to name", [&] {
             const char* name = OID::LookupIndex(width);
             return name && std::string(name) == "width";
         }},
        {"Set of a changed value with a handler", [&] {
             const int before = handler->calls;
             handler->notifier().Set(key, changing());
             return handler->calls == before + 1;
         }},
        {"Set that re-evaluates a dependent definition", [&] {
             const OID value = changing();
             a.Set(x, value);
             return b.Get(k) == value;
         }},
        {"Set of the value already stored", [&] {
             object.Set(key, OID(20));
             return object.Get(key) == OID(20);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(steadyAllocations(c.op), 0u);
    }
}

// A macro's command string that claims more text than a parse may expand is refused
// before any of it is read, whether called or triggered.
TEST_F(AllocationTest, TooMuchMacroTextIsRefusedBeforeReading) {
    testsupport::CapturedOutput output;
    run("%define big { b(v) = 1; }");
    const OID macro = tulve::Macros::collection().Get(OID("big"));
    macro.Get(OID("command")).Set(tulve::Size, OID(100000000));
    testsupport::AllocationCounter allocations;
    EXPECT_EQ(run("%big"), tulve::Parser::E_TOO_MANY_MACRO_CALLS);
    EXPECT_STREQ(parser.errorMessage(), "Too much macro text.");
    run("local(core)(macros)(big)(trigger) = true;");
    EXPECT_NE(output.reports().find("error: Too much macro text in macro big\n"), std::string::npos) << output.reports();
    EXPECT_LT(allocations.count(), 1000u);
    EXPECT_EQ(OID("b").Get(OID("v")), tulve::Null);
}

} // namespace
