// Collision queries through the scene's octree against a brute-force loop over every
// instance in the same run, and the per-frame update of a scene where 1% move.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/engine/subsystems.h"
#include "src/world/instance.h"
#include "src/world/resource.h"
#include "src/world/scene.h"

namespace {

using qen::Collision;
using qen::Instance;
using qen::Scene;
using qen::Vector3D;
using tulve::OID;

const float RADIUS = 0.2f;  // small beside the 120-wide root cell
const float REACH = 59.5f;  // instances are spread over the root cell, -REACH to REACH
const int QUERIES = 64;     // querying instances, used in turn
const int HITS = 10;        // result records, as the player uses
const double MOVING = 0.01; // the share of instances that move each frame

class Body : public Instance {
public:
    using Instance::Instance;
    static OID location() { return OID("bodies"); }
    static Instance* construct(const OID& object) { return convert<Body>(object); }
};

// A database with the world up and a current scene of n small solid bodies, plus
// querying bodies (not solid) filed deep in the octree.
class World {
public:
    explicit World(int n) : m_random(12345), m_spread(-REACH, REACH) {
        tulve::Initialise();
        qen::createIndices();
        qen::Resource::initialise();
        qen::Subsystems::initialiseScenes();
        Instance::initialise();
        Scene::regInstance<Body>();

        const OID bodies = OID::Create();
        std::vector<OID> objects;
        for (int i = 0; i < n; ++i) objects.push_back(body(bodies, i, true));
        std::vector<OID> candidates;
        for (int i = 0; i < QUERIES * 8; ++i) candidates.push_back(body(bodies, n + i, false));
        const OID scene = OID::Create();
        const OID instances = OID::Create();
        instances.Set(OID("bodies"), bodies);
        scene.Set(qen::ix::instances, instances);
        tulve::QEN.Get(qen::ix::scenes).Set(OID("bench"), scene);
        Scene::current(OID("bench"));
        m_scene = Scene::current();
        m_scene->update(); // settles what entered with a position

        for (const OID& o : objects) m_bodies.push_back(Instance::convert<Body>(o));
        for (const OID& o : candidates) {
            Body* q = Instance::convert<Body>(o);
            // Deep: at level 5 or below, past which the walk compares only the path.
            if (q->key() >= (1u << 15) && static_cast<int>(m_queries.size()) < QUERIES) m_queries.push_back(q);
        }
        qen::cout.str("");
    }
    ~World() {
        qen::Registry<Scene>::destroyAll(Scene::s_map);
        Instance::finalise();
        qen::Resource::finalise();
        tulve::Finalise();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Scene& scene() { return *m_scene; }
    const std::vector<Instance*>& bodies() const { return m_bodies; }
    Instance* query(int64_t i) const { return m_queries[static_cast<size_t>(i % QUERIES)]; }
    Vector3D randomPoint() { return {m_spread(m_random), m_spread(m_random), m_spread(m_random)}; }

private:
    OID body(const OID& section, int name, bool solid) {
        const OID o = OID::Create();
        const Vector3D p = randomPoint();
        o.Set(qen::ix::x, OID(p.x));
        o.Set(qen::ix::y, OID(p.y));
        o.Set(qen::ix::z, OID(p.z));
        o.Set(qen::ix::radius, OID(RADIUS));
        if (solid) o.Set(qen::ix::solid, tulve::True);
        section.Set(OID(name), o);
        return o;
    }

    std::mt19937 m_random;
    std::uniform_real_distribution<float> m_spread;
    Scene* m_scene = nullptr;
    std::vector<Instance*> m_bodies;
    std::vector<Instance*> m_queries;
};

std::unique_ptr<World> world;

World& worldOf(int n) {
    static int built = -1;
    if (built != n) {
        world.reset();
        world = std::make_unique<World>(n);
        built = n;
    }
    return *world;
}

void octreeQuery(benchmark::State& state) {
    World& w = worldOf(static_cast<int>(state.range(0)));
    Collision out[HITS];
    int64_t i = 0, hits = 0;
    for (auto _ : state) {
        Instance* q = w.query(i++);
        hits += w.scene().colliding(q, out, HITS);
    }
    state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(i);
}

// Every body tested as the octree tests a candidate: solid and mode in one read, then its sphere.
void bruteForce(benchmark::State& state) {
    World& w = worldOf(static_cast<int>(state.range(0)));
    int64_t i = 0, hits = 0;
    for (auto _ : state) {
        Instance* q = w.query(i++);
        const Vector3D centre = q->centre();
        int count = 0;
        for (Instance* o : w.bodies()) {
            OID values[2];
            qen::readAttributes(o->getID(), {qen::ix::solid, OID("mode")}, values);
            if (!values[0].toBool() || values[1].toInt() != 0) continue;
            if (RADIUS + RADIUS > (o->centre() - centre).length() && count < HITS) ++count;
        }
        hits += count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(i);
}

// A querying instance in no node searches the whole tree.
void unfiledQuery(benchmark::State& state) {
    World& w = worldOf(static_cast<int>(state.range(0)));
    Collision out[HITS];
    int64_t i = 0;
    for (auto _ : state) {
        Instance* q = w.query(i++);
        const Vector3D at = q->position();
        w.scene().remove(q);
        benchmark::DoNotOptimize(w.scene().colliding(q, at, out, HITS));
        state.PauseTiming();
        w.scene().add(q);
        state.ResumeTiming();
    }
}

// The frame: 1% of the bodies move (not timed), then the scene re-files them and updates all.
void frameUpdate(benchmark::State& state) {
    World& w = worldOf(static_cast<int>(state.range(0)));
    const auto& bodies = w.bodies();
    const size_t moving = static_cast<size_t>(static_cast<double>(bodies.size()) * MOVING);
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t k = 0; k < moving; ++k) {
            bodies[next]->position(w.randomPoint());
            next = (next + 7919) % bodies.size();
        }
        state.ResumeTiming();
        w.scene().update();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Grouped by size, so that each scene is built once.
    for (const int n : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("Query/octree", octreeQuery)->Arg(n);
        benchmark::RegisterBenchmark("Query/bruteForce", bruteForce)->Arg(n);
        benchmark::RegisterBenchmark("Query/inNoNode", unfiledQuery)->Arg(n);
        benchmark::RegisterBenchmark("Update/onePercentMoving", frameUpdate)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.reset();
    return 0;
}
