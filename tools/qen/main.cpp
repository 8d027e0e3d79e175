// qen: runs the engine with a game whose hooks update and draw the current scene,
// so that scripts alone can drive it.
#include <iostream>
#include <string>
#include <vector>

#include "src/input/keynames.h"
#include "options.h"
#include "runner.h"
#include "src/engine/game.h"
#include "src/world/scene.h"

namespace {

class Host : public qen::Game {
public:
    Host(int argc, char** argv, bool trace) : Game(nullptr, argc, argv), m_trace(trace) {}

protected:
    void initialise() override { trace("initialise"); }
    void finalise() override { trace("finalise"); }
    void update() override {
        trace("update");
        if (qen::Scene* scene = currentScene()) scene->update();
    }
    void draw() override {
        qen::Scene* scene = currentScene();
        trace("draw", scene);
        if (scene) scene->draw();
    }

private:
    // A server has no scenes.
    qen::Scene* currentScene() const { return server() ? nullptr : qen::Scene::current(); }

    // A draw also says how many instances the scene holds: it draws every one.
    void trace(const char* hook, const qen::Scene* drawn = nullptr) const {
        if (!m_trace) return;
        std::cerr << "qen: frame " << frame() << " time " << getTime() << " fps " << getFPS();
        if (drawn) std::cerr << " instances " << drawn->instanceCount();
        std::cerr << ": " << hook << "\n";
    }

    bool m_trace;
};

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    options.watch = true;
    std::string error;
    if (!host::parseOptions(argc, argv, options, error)) return host::usageError("qen", error);
    if (options.help) {
        std::cout << host::USAGE;
        return 0;
    }
    if (options.keys) {
        std::cout << qen::KeyNames::table();
        return 0;
    }
    if (options.version) {
        std::cout << "qen " << QEN_VERSION << "\n";
        return 0;
    }
    std::vector<char*> args;
    for (std::string& a : options.engineArgs) args.push_back(a.data());
    return host::runGame("qen", options, [&] {
        return std::make_unique<Host>(static_cast<int>(args.size()), args.data(), options.trace);
    });
}
