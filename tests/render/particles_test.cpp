// Particle sources with a clock stepped by hand: how many particles fall due, the source's own
// life, the random variation of what a particle is born with, its motion, its death, the ring
// of records, scripts changing attributes as the source runs, hostile numbers, and the systems
// that hand out definitions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "particles_fixture.h"
#include "support/allocation_counter.h"

using qen::IParticleSrc;
using qen::Particle;
using qen::Particles;
using tulve::OID;
using tulve::QEN;

namespace {

using Record = IParticleSrc::SParticle;

class ParticleSourceTest : public rendertest::ParticleTest {};

// Sources built at time 0 and updated once at time t: the rate times the time since
// construction, truncated, and never more than the ring holds.
TEST_F(ParticleSourceTest, ASourceEmitsTheRateTimesTheTimeSinceItWasBuilt) {
    const struct {
        const char* attributes;
        double t;
        int live;
    } cases[] = {
        {"(rate, 10), (enabled, true)", 5.0, 50},
        {"(rate, 2.5), (enabled, true)", 3.0, 7},
        {"(enabled, true)", 5.0, 0},
        {"(rate, -5), (enabled, true)", 5.0, 0},
        {"(rate, 10)", 5.0, 0}, // not enabled
        {"(rate, 10), (enabled, false)", 5.0, 0},
        {"(rate, 1000000), (enabled, true)", 5.0, IParticleSrc::RING},
        {"(rate, 100000000000000000000.0), (enabled, true)", 5.0, IParticleSrc::RING},
    };
    system("(life, 1000)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        setClock(0, 0);
        IParticleSrc* s = source(c.attributes);
        setClock(c.t, 0.02);
        s->update();
        EXPECT_EQ(s->liveCount(), c.live);
    }
}

TEST_F(ParticleSourceTest, ASourceEnabledLateCatchesUpAtOnceAndThenFollowsTheRate) {
    system("(life, 1000)");
    IParticleSrc* s = source("(rate, 10), (enabled, false)");
    frame(s, 5.0);
    EXPECT_EQ(s->liveCount(), 0);
    run("qen(test)(enabled) = true;");
    s->update();
    EXPECT_EQ(s->liveCount(), 50);
    frame(s, 0.25);
    EXPECT_EQ(s->liveCount(), 52);
    frame(s, 0.25);
    EXPECT_EQ(s->liveCount(), 55);
}

TEST_F(ParticleSourceTest, ASourceWithoutLifeIsGivenAMillionSeconds) {
    IParticleSrc* s = source("(rate, 1)");
    EXPECT_EQ(s->get(qen::ix::life), OID(1000000.0f));
    IParticleSrc* kept = source("(life, 2)");
    EXPECT_EQ(kept->get(qen::ix::life), OID(2));
}

// Enabled at time 1 with a life of 2: still on at 3, off in the first update past it, and on
// again for another two seconds when a script enables it anew.
TEST_F(ParticleSourceTest, ASourceSwitchesItselfOffWhenItsLifeIsOverAndItsParticlesGoOn) {
    system("(life, 1000), (velocity, {(x, 4)})");
    IParticleSrc* s = source("(rate, 4), (life, 2)");
    setClock(1, 0.25);
    run("qen(test)(enabled) = true;");
    for (int i = 0; i < 8; ++i) frame(s, 0.25);
    EXPECT_EQ(s->get(qen::ix::enabled), tulve::True);
    EXPECT_EQ(s->liveCount(), 12);
    const float x = s->record(0)->position.x;
    frame(s, 0.25);
    EXPECT_EQ(s->get(qen::ix::enabled), tulve::False);
    EXPECT_EQ(s->liveCount(), 12);
    EXPECT_FLOAT_EQ(s->record(0)->position.x, x + 1);

    setClock(10, 0.25);
    run("qen(test)(enabled) = true;");
    frame(s, 0.25);
    EXPECT_GT(s->liveCount(), 12);
    frame(s, 1.75);
    EXPECT_EQ(s->get(qen::ix::enabled), tulve::True);
    frame(s, 0.25);
    EXPECT_EQ(s->get(qen::ix::enabled), tulve::False);
}

// Every value is its base moved by r times its variation, r in [-1, 0.998] in steps of 0.002.
// The clock reports no frame yet, so the birth update moves nothing.
TEST_F(ParticleSourceTest, BirthValuesVaryWithinTheirVariationInStepsOfAFiveHundredth) {
    system("(life, 10), (lifevar, 0.5), (startsize, 4), (startsizevar, 1), (endsize, 2), (endsizevar, 2),"
           " (growth, 3), (growthvar, 1), (fade, 5), (fadevar, 4), (resistance, 1), (resistancevar, 0.5),"
           " (velocity, {(x, 1)}), (velocityvar, {(x, 2), (y, 3)}),"
           " (acceleration, {(z, -1)}), (accelerationvar, {(z, 0.5)}),"
           " (startcolour, {(r, 0.5), (a, 1)}), (startcolourvar, {(r, 0.25)}),"
           " (endcolour, {(b, 0.5)}), (endcolourvar, {(b, 0.5), (a, 0.125)})");
    IParticleSrc* s = source("(rate, 500), (enabled, true), (x, 10), (positionvar, {(x, 3)})");
    setClock(1, 0);
    s->update();
    const auto got = records(*s);
    ASSERT_EQ(got.size(), 500u);
    const struct {
        const char* name;
        std::function<float(const Record&)> value;
        float base, variation;
    } fields[] = {
        {"life", [](const Record& p) { return p.life; }, 10, 0.5f},
        {"start size", [](const Record& p) { return p.startSize; }, 4, 1},
        {"end size", [](const Record& p) { return p.endSize; }, 2, 2},
        {"growth", [](const Record& p) { return p.growth; }, 3, 1},
        {"fade", [](const Record& p) { return p.fade; }, 5, 4},
        {"resistance", [](const Record& p) { return p.resistance; }, 1, 0.5f},
        {"position x", [](const Record& p) { return p.position.x; }, 10, 3},
        {"position y", [](const Record& p) { return p.position.y; }, 0, 0},
        {"velocity x", [](const Record& p) { return p.velocity.x; }, 1, 2},
        {"velocity y", [](const Record& p) { return p.velocity.y; }, 0, 3},
        {"acceleration z", [](const Record& p) { return p.acceleration.z; }, -1, 0.5f},
        {"start red", [](const Record& p) { return p.startColour.r; }, 0.5f, 0.25f},
        {"start alpha", [](const Record& p) { return p.startColour.a; }, 1, 0},
        {"end blue", [](const Record& p) { return p.endColour.b; }, 0.5f, 0.5f},
        {"end alpha", [](const Record& p) { return p.endColour.a; }, 0, 0.125f},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        float lowest = 1e30f, highest = -1e30f;
        for (const Record* p : got) {
            const float v = f.value(*p);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            if (f.variation == 0) continue;
            const float steps = (v - f.base) / f.variation * 500;
            ASSERT_NEAR(steps, std::round(steps), 0.01) << v;
        }
        EXPECT_GE(lowest, f.base - f.variation - 1e-5f);
        EXPECT_LE(highest, f.base + 0.998f * f.variation + 1e-5f);
        // 500 draws reach close to both ends.
        EXPECT_LE(lowest, f.base - 0.9f * f.variation);
        EXPECT_GE(highest, f.base + 0.9f * f.variation);
    }
    for (const Record* p : got) {
        EXPECT_EQ(p->position.w, 1);
        EXPECT_EQ(p->velocity.w, 1);
        EXPECT_EQ(p->birth, 1);
    }
}

TEST_F(ParticleSourceTest, TheSameSeedGivesTheSameParticles) {
    system("(life, 10), (lifevar, 5), (velocityvar, {(x, 2), (y, 2), (z, 2)}), (startcolourvar, {(r, 1), (g, 1)})");
    const auto emitted = [&](const char* name) {
        std::srand(1);
        setClock(0, 0);
        run((std::string("qen(") + name + ") = {(rate, 50), (enabled, true), (positionvar, {(y, 4)})};").c_str());
        IParticleSrc* s = qen::Instance::convert<IParticleSrc>(QEN.Get(OID(name)));
        setClock(1, 0);
        s->update();
        return records(*s);
    };
    const auto a = emitted("a");
    const auto b = emitted("b");
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    bool varied = false;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->life, b[i]->life);
        EXPECT_EQ(a[i]->position.y, b[i]->position.y);
        EXPECT_EQ(a[i]->velocity.z, b[i]->velocity.z);
        EXPECT_EQ(a[i]->startColour.g, b[i]->startColour.g);
        varied = varied || a[i]->life != a[0]->life;
    }
    EXPECT_TRUE(varied);
}

// One particle born at time 1 and stepped four times by a quarter second, its birth update
// included: position by the old velocity, velocity by acceleration, then damped by resistance.
TEST_F(ParticleSourceTest, AParticleMovesByItsVelocityAccelerationAndResistance) {
    const struct {
        const char* definition;
        qen::Vector3D position, velocity;
    } cases[] = {
        {"(velocity, {(x, 1), (y, 2)})", {1, 2, 0}, {1, 2, 0}},
        {"(acceleration, {(y, -8)})", {0, -3, 0}, {0, -8, 0}},
        {"(velocity, {(x, 4)}), (resistance, 1)", {2.734375f, 0, 0}, {1.265625f, 0, 0}},
        {"(velocity, {(z, 2)}), (acceleration, {(z, 4)}), (resistance, 2)", {0, 0, 1.46875f}, {0, 0, 1.0625f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        system(std::string("(life, 100), ") + c.definition);
        setClock(0, 0);
        IParticleSrc* s = source("(rate, 1), (enabled, true)");
        setClock(0.75, 0.25);
        for (int i = 0; i < 4; ++i) frame(s, 0.25);
        ASSERT_EQ(s->liveCount(), 1);
        const Record* p = s->record(0);
        EXPECT_FLOAT_EQ(p->position.x, c.position.x);
        EXPECT_FLOAT_EQ(p->position.y, c.position.y);
        EXPECT_FLOAT_EQ(p->position.z, c.position.z);
        EXPECT_FLOAT_EQ(p->velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(p->velocity.y, c.velocity.y);
        EXPECT_FLOAT_EQ(p->velocity.z, c.velocity.z);
        EXPECT_EQ(p->position.w, 1);
    }
}

// A turned source sends its particles off in its own frame: a quarter turn of roll makes x up.
TEST_F(ParticleSourceTest, ATurnedSourceTurnsItsParticlesMotion) {
    system("(life, 100), (velocity, {(x, 1)}), (acceleration, {(x, 2)})");
    setClock(0, 0);
    IParticleSrc* s = source("(rate, 1), (enabled, true), (x, 5), (roll, " + std::to_string(M_PI / 2) + ")");
    setClock(0.75, 0.25);
    frame(s, 0.25);
    ASSERT_EQ(s->liveCount(), 1);
    const Record* p = s->record(0);
    EXPECT_NEAR(p->velocity.x, 0, 1e-5);
    EXPECT_NEAR(p->velocity.y, 1.5, 1e-5); // 1 up, and a quarter second of 2 up
    EXPECT_NEAR(p->acceleration.x, 0, 1e-5);
    EXPECT_NEAR(p->acceleration.y, 2, 1e-5);
    EXPECT_NEAR(p->position.x, 5, 1e-5);
}

// Born at time 1; removed in the first step at which birth + life <= now.
TEST_F(ParticleSourceTest, AParticleIsRemovedInTheFirstStepItsLifeIsOver) {
    const struct {
        const char* life;
        int liveAfterSteps[3]; // after the steps at 1, 1.25 and 1.5
    } cases[] = {
        {"0.5", {1, 1, 0}},
        {"0.25", {1, 0, 0}},
        {"0", {0, 0, 0}},
        {"-3", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.life);
        system(std::string("(life, ") + c.life + ")");
        setClock(0, 0);
        IParticleSrc* s = source("(rate, 1), (enabled, true)");
        setClock(0.75, 0.25);
        for (int step = 0; step < 3; ++step) {
            frame(s, 0.25);
            EXPECT_EQ(s->liveCount(), c.liveAfterSteps[step]) << "step " << step;
        }
    }
}

// 400 a second for three seconds: the third second's particles fill slots 800 to 999, then
// replace the first second's from slot 0, in the records those had.
TEST_F(ParticleSourceTest, MoreThanARingfulReplacesTheOldestSlotBySlotInTheSameRecords) {
    system("(life, 1000)");
    IParticleSrc* s = source("(rate, 400), (enabled, true)");
    frame(s, 1);
    frame(s, 1);
    const Record* first = s->record(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->birth, 1);
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), IParticleSrc::RING);
    EXPECT_EQ(s->record(0), first);
    const struct {
        int slot;
        float birth;
    } births[] = {{0, 3}, {199, 3}, {200, 1}, {399, 1}, {400, 2}, {799, 2}, {800, 3}, {999, 3}};
    for (const auto& b : births) EXPECT_EQ(s->record(b.slot)->birth, b.birth) << "slot " << b.slot;

    // Emitting into a full ring and moving it allocates nothing.
    testsupport::AllocationCounter allocations;
    frame(s, 1);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(s->record(0), first);
}

// A rate beyond any count still costs at most a ringful of births per update.
TEST_F(ParticleSourceTest, HostileRatesAndLivesStayBoundedInCountAndTime) {
    system("(life, -1), (lifevar, 1000)");
    IParticleSrc* s = source("(rate, 100000000000.0), (enabled, true)");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        frame(s, 0.02);
        ASSERT_LE(s->liveCount(), IParticleSrc::RING);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_GT(s->liveCount(), 0);
}

TEST_F(ParticleSourceTest, ScriptsChangeRateEnablingAndDefinitionsAsTheSourceRuns) {
    system("(life, 1000), (velocity, {(x, 1)})");
    IParticleSrc* s = source("(rate, 10), (enabled, true)");
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), 10);
    // The count due is measured from construction at the new rate: 20 x 2 = 40.
    run("qen(test)(rate) = 20;");
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), 40);
    run("qen(test)(enabled) = false;");
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), 40);
    // Only particles born after the change take the new velocity.
    run("qen(particles)(default)(0)(velocity)(x) = 5;");
    run("qen(test)(enabled) = true;");
    frame(s, 0.05);
    EXPECT_EQ(s->liveCount(), 61);
    EXPECT_FLOAT_EQ(s->record(0)->velocity.x, 1);
    EXPECT_FLOAT_EQ(s->record(60)->velocity.x, 5);
}

TEST_F(ParticleSourceTest, WithoutADefinitionNothingIsEmittedAndWhatFellDueIsNotMadeUpLater) {
    IParticleSrc* s = source("(rate, 10), (enabled, true)");
    frame(s, 2); // no system at all
    EXPECT_EQ(s->liveCount(), 0);
    run("qen(particles)(default) = {(number, 0)};");
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), 0);
    // Keys that hold nothing and no default particle to fall back on.
    run("qen(particles)(default) = {(number, 3)};");
    frame(s, 1);
    EXPECT_EQ(s->liveCount(), 0);
    system("(life, 1000)");
    frame(s, 0.5);
    EXPECT_EQ(s->liveCount(), 5);
}

TEST_F(ParticleSourceTest, ASourceUsesItsOwnSystemOverTheDefault) {
    system("(life, 1000), (startsize, 1)");
    run("qen(particles)(big) = {(number, 1), (0, {(life, 1000), (startsize, 7)})};");
    IParticleSrc* s = source("(rate, 1), (enabled, true), (particles, qen(particles)(big))");
    frame(s, 1);
    ASSERT_EQ(s->liveCount(), 1);
    EXPECT_EQ(s->record(0)->startSize, 7);
}

class ParticleSystemTest : public rendertest::ParticleTest {};

TEST_F(ParticleSystemTest, CreateAddsADefinitionUnderTheNextKey) {
    run("qen(particles)(s) = {(number, 2), (0, {(life, 1)}), (1, {(life, 2)})};");
    Particles* system = qen::Resource::get<Particles>(OID("s"));
    ASSERT_NE(system, nullptr);
    Particle* made = system->create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(system->getID().Get(qen::ix::number), OID(3));
    EXPECT_EQ(system->getID().Get(OID(2)), made->getID());
}

TEST_F(ParticleSystemTest, RandomHandsOutEveryDefinitionOrNoneWhenThereIsNone) {
    run("qen(particles)(s) = {(number, 3), (0, {(life, 0)}), (1, {(life, 1)}), (2, {(life, 2)})};");
    Particles* system = qen::Resource::get<Particles>(OID("s"));
    bool seen[3] = {};
    for (int i = 0; i < 200; ++i) {
        Particle* p = system->random();
        ASSERT_NE(p, nullptr);
        seen[p->getID().Get(qen::ix::life).toInt()] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    run("qen(particles)(s)(number) = 0;");
    EXPECT_EQ(system->random(), nullptr);
    run("qen(particles)(s) = {(number, 4)};");
    Particles* empty = qen::Resource::get<Particles>(OID("s"));
    EXPECT_EQ(empty->random(), nullptr);
    // An empty key falls back on the default particle.
    run("qen(resources) = {(default, {(life, 9)})};");
    ASSERT_NE(empty->random(), nullptr);
    EXPECT_EQ(empty->random()->getID().Get(qen::ix::life), OID(9));
}

TEST_F(ParticleSystemTest, FadeVarAndEndColourVarReadTheDefinition) {
    run("qen(particles)(s) = {(number, 1), (0, {(fadevar, 1.5), (endcolourvar, {(r, 0.25), (a, 0.5)})})};");
    Particle* p = qen::Resource::get<Particles>(OID("s"))->random();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->fadeVar(), 1.5f);
    const qen::Colour c = p->endColourVar();
    EXPECT_FLOAT_EQ(c.r, 0.25f);
    EXPECT_FLOAT_EQ(c.g, 0);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
}

} // namespace
