// Device handlers: the registry by device number and the math device.
#include <gtest/gtest.h>

#include "store_helpers.h"
#include "support/database_fixture.h"

using namespace tulve;
using testsupport::text;
using testsupport::words;

namespace {

// Answers with its own tag and remembers what it was asked.
class Probe : public HObject {
public:
    explicit Probe(int tag) : m_tag(tag) {}
    // Records the device number and both arguments, and answers with its tag so tests can tell
    // handlers apart.
    OID OnGet(int device, const OID& a, const OID& b) override {
        asked = {OID(device), a, b};
        return OID(m_tag);
    }
    std::array<OID, 3> asked;

private:
    int m_tag;
};

class DeviceTest : public testsupport::DatabaseTest {
protected:
    // The registry outlives the database: leave the slots used here empty.
    void TearDown() override {
        // The probes live on each test's stack, so slots 0, 7 and 49 are cleared before they go.
        for (int slot : {0, 7, 49}) HObject::Register(slot, nullptr);
        DatabaseTest::TearDown();
    }
};

TEST_F(DeviceTest, EmptyAndOutOfRangeSlotsAnswerNull) {
    // 50 and -1 fall outside the table; 5 and 6 lie just past the math device's numbers 1 to 4.
    for (int device : {0, 7, 49, 50, -1, 5, 6}) EXPECT_EQ(HObject::Get(device, OID(1), OID(2)), Null) << device;
}

TEST_F(DeviceTest, RegisteredHandlersAnswerTheirSlot) {
    Probe probe(11);
    // Register returns the handler it was given.
    EXPECT_EQ(HObject::Register(7, &probe), &probe);
    EXPECT_EQ(HObject::Get(7, OID(1), OID(2)), OID(11));
    EXPECT_EQ(probe.asked, (std::array<OID, 3>{OID(7), OID(1), OID(2)}));
    EXPECT_EQ(HObject::Get(8, OID(1), OID(2)), Null);
}

TEST_F(DeviceTest, RegisteringAgainReplacesAndNullEmpties) {
    Probe first(1), second(2);
    HObject::Register(49, &first);
    HObject::Register(49, &second);
    EXPECT_EQ(HObject::Get(49, Null, Null), OID(2));
    HObject::Register(49, nullptr);
    EXPECT_EQ(HObject::Get(49, Null, Null), Null);
}

TEST_F(DeviceTest, NumbersOutsideTheTableAreIgnored) {
    Probe probe(3);
    // Register still returns the handler for 50 and -1, but the Get calls show nothing was stored.
    EXPECT_EQ(HObject::Register(50, &probe), &probe);
    EXPECT_EQ(HObject::Register(-1, &probe), &probe);
    EXPECT_EQ(HObject::Get(50, Null, Null), Null);
    EXPECT_EQ(HObject::Get(-1, Null, Null), Null);
}

TEST_F(DeviceTest, TheMathDeviceDoesArithmeticOnDoubles) {
    const struct {
        int device;
        OID expected;
    } cases[] = {
        {DEV_MATH_ADD, OID(5.0)},
        {DEV_MATH_SUB, OID(-1.0)},
        {DEV_MATH_DIV, OID(2.0 / 3.0)},
        {DEV_MATH_MUL, OID(6.0)},
    };
    // An int 2 and a float 3.0f yield doubles, and dividing by zero gives Infinity.
    for (const auto& c : cases) EXPECT_EQ(words(HObject::Get(c.device, OID(2), OID(3.0f))), words(c.expected));
    EXPECT_EQ(words(HObject::Get(DEV_MATH_DIV, OID(1), OID(0))), words(Infinity));
}

TEST_F(DeviceTest, TheMathDeviceNamesItsNumbers) {
    EXPECT_EQ(words(OID("DEV_MATH_ADD")), words(device(1)));
    EXPECT_EQ(words(OID("DEV_MATH_MUL")), words(device(4)));
    EXPECT_EQ(text(device(DEV_MATH_SUB)), "DEV_MATH_SUB");
    EXPECT_EQ(text(device(DEV_MATH_DIV)), "DEV_MATH_DIV");
    // A device number with no name prints in the raw bracketed form.
    EXPECT_EQ(text(device(7)), "<0:0:5:7>");
}

TEST_F(DeviceTest, FinalisingTheDevicesEmptiesTheirSlotsButKeepsTheNames) {
    devices::Finalise();
    for (int n = DEV_MATH_ADD; n <= DEV_MATH_MUL; ++n) EXPECT_EQ(HObject::Get(n, OID(2), OID(3)), Null) << n;
    EXPECT_EQ(text(device(DEV_MATH_ADD)), "DEV_MATH_ADD");
    devices::Finalise(); // twice is harmless

    const OID before("before_devices_again");
    // before and after are made on either side of Initialise, so their d fields differ by one only
    // if Initialise creates no names.
    devices::Initialise(); // the names exist already: no new serials
    EXPECT_EQ(OID("after_devices_again").d, before.d + 1);
    EXPECT_EQ(words(HObject::Get(DEV_MATH_MUL, OID(2), OID(3))), words(OID(6.0)));
}

} // namespace
