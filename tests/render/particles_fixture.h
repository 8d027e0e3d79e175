// Particle sources on a real GL context: the surface fixture plus instances and particle
// systems started as the game starts them, a 64 x 64 window and viewport, a white texture for
// particles to show their colour with, and a clock stepped by hand.
#pragma once

// First: it asks for the GL 2.0 prototypes.
#include "surface_fixture.h"

#include <cstdlib>
#include <string>

#include "src/engine/game.h"
#include "src/render/iparticlesrc.h"
#include "src/render/particles.h"
#include "src/world/instance.h"

namespace rendertest {

class ParticleTest : public SurfaceTest {
protected:
    static constexpr int SIDE = 64;

    void SetUp() override {
        SurfaceTest::SetUp();
        qen::Instance::initialise();
        qen::Particles::initialise();
        setClock(0, 0);
        std::srand(1);
        run("qen(window) = {(width, 64), (height, 64)};"
            "qen(textures)(white) = {(width, 2), (height, 2), (compress, false),"
            " (defaultcolour, {(r, 1.0), (g, 1.0), (b, 1.0), (a, 1.0)})};");
        glViewport(0, 0, SIDE, SIDE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        clear();
        log();
    }
    void TearDown() override {
        qen::Instance::finalise();
        setClock(0, 0);
        SurfaceTest::TearDown();
    }

    // The game clock at time now, its last frame dt seconds long.
    static void setClock(double now, double dt) {
        qen::Game::s_time = now;
        qen::Game::s_frametime = dt;
        qen::Game::s_fps = dt > 0 ? static_cast<float>(1.0 / dt) : 0.0f;
    }
    // Moves the clock on by dt and updates the source, as one frame of the game does.
    static void frame(qen::IParticleSrc* source, double dt) {
        setClock(qen::Game::s_time + dt, dt);
        source->update();
    }

    // QEN.particles.default with one definition of the given attributes, white texture included.
    void system(const std::string& definition) {
        run(("qen(particles)(default) = {(number, 1), (0, {(texture, qen(textures)(white))" +
             (definition.empty() ? "" : ", " + definition) + "})};")
                .c_str());
    }

    // A source on a new object that holds the given attributes first.
    qen::IParticleSrc* source(const std::string& attributes) {
        run(("qen(test) = {" + attributes + "};").c_str());
        return qen::Instance::convert<qen::IParticleSrc>(tulve::QEN.Get(tulve::OID("test")));
    }

    // The live records of a source in slot order.
    static std::vector<const qen::IParticleSrc::SParticle*> records(const qen::IParticleSrc& s) {
        std::vector<const qen::IParticleSrc::SParticle*> out;
        for (int slot = 0; slot < qen::IParticleSrc::RING; ++slot) {
            if (s.record(slot)) out.push_back(s.record(slot));
        }
        return out;
    }

    // The pixel at (x, y) from the bottom left of the viewport.
    static RGBA pixel(int x, int y) {
        RGBA p{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        return p;
    }
    static void clear() { glClear(GL_COLOR_BUFFER_BIT); }
};

} // namespace rendertest
