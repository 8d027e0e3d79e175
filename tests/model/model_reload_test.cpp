// A model file changed on disk while watched loads again into the same model: whoever holds the
// model sees the new meshes and bounds; a file that no longer loads leaves the old model whole.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "model_fixture.h"
#include "src/core/filewatch.h"
#include "src/model/mesh.h"

using modeltest::ModelTest;
using qen::FileWatch;
using qen::Model;

namespace {

// Switches file watching on only after the base fixture is set up, and off before it is torn down,
// so the writes each test makes to m.obj are watched only within that test.
class ModelReload : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        FileWatch::enable(true);
    }
    void TearDown() override {
        FileWatch::enable(false);
        ModelTest::TearDown();
    }
    // Polls as frames do until the log holds text, for two seconds at most.
    static bool pollUntil(const std::string& text) {
        // The two-second deadline keeps a reload that never comes from hanging the test, while the
        // 5 ms sleep gives the file change time to be seen between polls.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!logged(text) && std::chrono::steady_clock::now() < end) {
            FileWatch::poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Checked once more after the loop, so a line logged by the very last poll before the
        // deadline still counts.
        return logged(text);
    }
    static float radius(Model* m) {
        qen::Vector3D centre;
        float r = 0;
        // Passing false asks for the cached sphere, so the growth checked after the reload shows
        // that reloading renews the bounds without being asked.
        m->sphere(centre, r, false);
        return r;
    }
};

const char* const SQUARE = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no square\nf 1 2 3 4\n";
const char* const TWO_BIG_TRIANGLES = "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\n"
                                      "o one\nusemtl a\nf 1 2 3\no two\nusemtl b\nf 1 3 4\n";

TEST_F(ModelReload, AChangedFileLoadsAgainIntoTheSameModel) {
    std::ofstream("m.obj") << SQUARE;
    Model* m = load("m.obj");
    ASSERT_EQ(m->meshes(), 1);
    const float before = radius(m);
    std::ofstream("m.obj") << TWO_BIG_TRIANGLES;
    ASSERT_TRUE(pollUntil("Reloaded m.obj\n")) << log();
    EXPECT_EQ(qen::Resource::get<Model>(tulve::OID("m")), m);
    ASSERT_EQ(m->meshes(), 2) << "the old mesh is gone, the two new ones are there";
    EXPECT_EQ(m->mesh(0)->count(), 3);
    EXPECT_EQ(m->mesh(1)->count(), 3);
    // The unit square's sphere has radius sqrt(0.5) and the 10-unit square's sqrt(50), exactly ten
    // times it.
    EXPECT_NEAR(radius(m), before * 10, 1e-3f) << "the bounds follow";
    // A mesh at index 2 would be one left over from before: the old square is dropped, not kept
    // beside the two new meshes.
    EXPECT_EQ(at({qen::ix::meshes}).Get(tulve::OID(2)), tulve::Null);
}

TEST_F(ModelReload, AFileThatNoLongerLoadsLeavesTheOldModel) {
    const struct {
        const char* name;
        const char* text;
        const char* why;
    } cases[] = {
        {"empty", "", "@err Error: m.obj: the file is empty; the old model stays\n"},
        {"no faces", "v 0 0 0\n", "@err Error: m.obj: it holds 1 points but no faces; the old model stays\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("m.obj") << SQUARE;
        Model* m = load("m.obj");
        ASSERT_EQ(m->meshes(), 1);
        // Clearing the log after the first load leaves only what the failed reload writes for the
        // single-line check below.
        qen::cout.str("");
        std::ofstream("m.obj") << c.text;
        ASSERT_TRUE(pollUntil(c.why)) << log();
        EXPECT_EQ(log(), c.why) << "one line";
        ASSERT_EQ(m->meshes(), 1);
        // 6 corners is the square's quad as two triangles, so this is still the mesh loaded before
        // the bad text was written.
        EXPECT_EQ(m->mesh(0)->count(), 6);
        // Drops the model and then every resource, so the next case loads m.obj into a model of
        // its own.
        run("qen(models)(m) = null;");
        qen::Resource::destroyAll();
    }
}

} // namespace
