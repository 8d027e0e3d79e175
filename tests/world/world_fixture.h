// A fresh database with the world's registries for every test, scene files written
// into a directory of the test's own, and a small instance kind the tests register.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/engine/subsystems.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/world/instance.h"
#include "src/world/resource.h"
#include "src/world/scene.h"
#include "support/database_fixture.h"
#include "support/scratch_folder.h"

namespace worldtest {

// A kind of instance filed under "probes". Its box reaches "half" to each side of its
// position and its sphere's centre is offset by (cx, cy, cz), all read from its object
// as a drawable kind reads its geometry. It counts its lives and reports its updates.
class Probe : public qen::Instance {
public:
    explicit Probe(const tulve::OID& object) : Instance(object) {
        const auto number = [&](const char* name) { return static_cast<float>(object.Get(tulve::OID(name))); };
        const float half = number("half");
        m_min = qen::Vector3D(-half, -half, -half);
        m_max = qen::Vector3D(half, half, half);
        m_centre = qen::Vector3D(number("cx"), number("cy"), number("cz"));
        ++s_built;
    }
    ~Probe() override { ++s_deleted; }

    static tulve::OID location() { return tulve::OID("probes"); }
    static qen::Instance* construct(const tulve::OID& object) { return convert<Probe>(object); }

    void update() override {
        if (s_onUpdate) s_onUpdate(*this);
    }
    void draw() override {
        ++s_draws;
        if (s_onDraw) s_onDraw(*this);
    }
    // A probe whose object says "blended" is drawn as a see-through kind.
    bool blended() const override { return getID().Get(tulve::OID("blended")).toBool(); }

    void box(const qen::Vector3D& lo, const qen::Vector3D& hi) {
        m_min = lo;
        m_max = hi;
    }
    void sphereOffset(const qen::Vector3D& centre) { m_centre = centre; }
    // Radius without the attribute, as drawable kinds take it from their geometry.
    void sphereRadius(float r) { m_radius = r; }
    float sphereRadius() const { return m_radius; }
    void clearMoved() { m_moved = 0; }

    static inline int s_built = 0;
    static inline int s_deleted = 0;
    static inline int s_draws = 0;
    static inline std::function<void(Probe&)> s_onUpdate;
    static inline std::function<void(Probe&)> s_onDraw;
};

// A second kind, so that a lookup can meet an object built as another kind.
class Marker : public qen::Instance {
public:
    using Instance::Instance;
    static tulve::OID location() { return tulve::OID("markers"); }
    static qen::Instance* construct(const tulve::OID& object) { return convert<Marker>(object); }
};

class WorldTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_scratch.emplace("world_test");
        qen::createIndices();
        qen::Resource::initialise();
        qen::Subsystems::initialiseScenes();
        qen::Instance::initialise();
        Probe::s_built = Probe::s_deleted = Probe::s_draws = 0;
        Probe::s_onUpdate = nullptr;
        Probe::s_onDraw = nullptr;
        m_startLog = log();
    }

    void TearDown() override {
        qen::Registry<qen::Scene>::destroyAll(qen::Scene::s_map);
        qen::Instance::finalise();
        qen::Resource::finalise();
        Probe::s_onUpdate = nullptr;
        Probe::s_onDraw = nullptr;
        qen::cout.str("");
        m_scratch.reset();
        DatabaseTest::TearDown();
    }

    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

    // What the engine logged since the last call.
    static std::string log() {
        const std::string text = qen::cout.str();
        qen::cout.str("");
        return text;
    }

    static tulve::OID scenes() { return tulve::QEN.Get(qen::ix::scenes); }
    static tulve::OID section(const char* name) {
        return scenes().Get(qen::ix::cur).Get(qen::ix::instances).Get(tulve::OID(name));
    }

    // Loads a scene file of the given text as name and makes it current.
    qen::Scene* loadCurrent(const char* name, const std::string& text) {
        write(std::string(name) + ".tvs", text);
        qen::Scene* scene = qen::Scene::load(tulve::OID(name), (std::string(name) + ".tvs").c_str());
        qen::Scene::current(scene);
        return scene;
    }

    Probe* probe(const char* name) { return qen::Instance::get<Probe>(tulve::OID(name)); }

    std::string m_startLog; // what the world's start-up logged

private:
    std::optional<testsupport::ScratchFolder> m_scratch;
};

// The key of the node reached from the root through the given child indices.
inline uint32_t keyOf(std::initializer_list<int> path) {
    uint32_t key = 1;
    for (int i : path) key = key * 8 + static_cast<uint32_t>(i);
    return key;
}

} // namespace worldtest
