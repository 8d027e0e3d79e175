// Resources: the registry, QEN.<place> and <parent>.<name> look-ups, the silent
// fall-back to default, the create forms and their log lines, destroyAll.
#include <gtest/gtest.h>

#include <sstream>

#include "world_fixture.h"

using qen::Resource;
using tulve::OID;
using tulve::QEN;

namespace {

// Counts every construction and destruction in static counters, so the tests can tell how many
// objects the registry built and deleted; location() names the place under QEN where these
// resources are looked up.
class Sheet : public Resource {
public:
    explicit Sheet(const OID& object) : Resource(object) { ++s_built; }
    ~Sheet() override { ++s_deleted; }
    static OID location() { return OID("sheets"); }
    static inline int s_built = 0;
    static inline int s_deleted = 0;
};

// Its place "tunes" is never defined by the fixture's script, so these tests show what lookups and
// creates do when the place is missing.
class Tune : public Resource {
public:
    using Resource::Resource;
    static OID location() { return OID("tunes"); }
};

class ResourceTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The counters are static and outlive each test, so they are reset before the script
        // builds anything.
        Sheet::s_built = Sheet::s_deleted = 0;
        run("qen(sheets) = {(default, {(w, 1)}), (stone, {(w, 2)})};\n"
            "level = {(sheet, {(w, 3)})};");
        // Drains what set-up logged, so a test's own log() calls see only the lines its own calls
        // wrote.
        log();
    }

    static OID sheet(const char* name) { return QEN.Get(OID("sheets")).Get(OID(name)); }
    // The object passed as the parent in the <parent>.<name> forms; the script gives it a sheet of
    // its own.
    static OID level() { return OID("level").Get(OID("level")); }
};

} // namespace

TEST_F(ResourceTest, LookupNamesThePlaceOrTheParent) {
    EXPECT_EQ(Resource::lookup<Sheet>(OID("stone")), sheet("stone"));
    // Lookup only finds; the fall-back to default is left to get.
    EXPECT_EQ(Resource::lookup<Sheet>(OID("paper")), tulve::Null);
    EXPECT_EQ(Resource::lookup<Sheet>(level(), OID("sheet")), level().Get(OID("sheet")));
    EXPECT_EQ(Resource::lookup<Tune>(OID("stone")), tulve::Null); // no tunes place
}

TEST_F(ResourceTest, GetBuildsOnceAndFallsBackSilently) {
    Sheet* stone = Resource::get<Sheet>(OID("stone"));
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->getID(), sheet("stone"));
    EXPECT_EQ(Resource::get<Sheet>(OID("stone")), stone);
    EXPECT_EQ(Resource::convert<Sheet>(sheet("stone")), stone);
    // One build in all: the second get and the convert both return the object already built for
    // stone.
    EXPECT_EQ(Sheet::s_built, 1);

    Sheet* fallback = Resource::get<Sheet>(OID("paper"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getID(), sheet("default"));
    EXPECT_EQ(Resource::convert<Sheet>(tulve::Null), fallback);
    EXPECT_EQ(Resource::get<Tune>(OID("song")), nullptr);
    // With no tunes place there is no default to fall back to either, so get gives null.
    EXPECT_EQ(Resource::get<Tune>(OID("default")), nullptr);
    EXPECT_EQ(log(), "");
}

TEST_F(ResourceTest, GetInAParentFallsBackToTheDefaultOfThePlace) {
    Sheet* inner = Resource::get<Sheet>(level(), OID("sheet"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getID(), level().Get(OID("sheet")));
    EXPECT_EQ(Resource::get<Sheet>(level(), OID("sheet")), inner);
    // Not level.default, which does not exist, but QEN.sheets.default.
    Sheet* fallback = Resource::get<Sheet>(level(), OID("missing"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getID(), sheet("default"));
    EXPECT_EQ(log(), "");
}

TEST_F(ResourceTest, CreateFormsEnterTheirObjectAndLog) {
    Sheet* loose = Resource::create<Sheet>();
    ASSERT_NE(loose, nullptr);
    std::ostringstream expected;
    // The loose form's object has no name known in advance, so the expected line is built from its
    // id.
    expected << "@dbg Creating resource : " << loose->getID() << "\n";
    EXPECT_EQ(log(), expected.str());

    Sheet* named = Resource::create<Sheet>(OID("slate"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(sheet("slate"), named->getID());
    EXPECT_EQ(Resource::get<Sheet>(OID("slate")), named);
    EXPECT_EQ(log(), "@dbg Creating resource : 'slate'\n");

    Sheet* inner = Resource::create<Sheet>(level(), OID("page"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(level().Get(OID("page")), inner->getID());
    EXPECT_EQ(log(), "@dbg Creating resource (non def) : 'page'\n");
    // Three builds, one for each create form; none reuses another's object.
    EXPECT_EQ(Sheet::s_built, 3);
}

TEST_F(ResourceTest, CreateByNameMakesAMissingPlace) {
    Tune* tune = Resource::create<Tune>(OID("theme"));
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(QEN.Get(OID("tunes")).Get(OID("theme")), tune->getID());
}

TEST_F(ResourceTest, DestroyAllLeavesNullEntriesAndAFreshBuildAfter) {
    Sheet* stone = Resource::get<Sheet>(OID("stone"));
    Resource::get<Sheet>(OID("default"));
    const OID id = stone->getID();
    Resource::destroyAll();
    // Two deletes: stone and default are the only two built so far.
    EXPECT_EQ(Sheet::s_deleted, 2);
    ASSERT_TRUE(qen::attributeKeys(Resource::s_map).size() >= 2u);
    for (const OID& key : qen::attributeKeys(Resource::s_map)) EXPECT_EQ(Resource::s_map.Get(key), tulve::Null);
    Sheet* again = Resource::get<Sheet>(OID("stone"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getID(), id);
    // The rebuild keeps the object's id but counts as a third construction.
    EXPECT_EQ(Sheet::s_built, 3);
    Resource::destroyAll(); // a second time deletes only what was built since
    // Only the one built since the first destroyAll is deleted, taking the count from 2 to 3.
    EXPECT_EQ(Sheet::s_deleted, 3);
}
