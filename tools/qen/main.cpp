// qen: runs the engine with a game whose hooks update and draw the current scene,
// so that scripts alone can drive it.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "replay.h"
#include "screenshot.h"
#include "src/core/game.h"
#include "src/core/log.h"
#include "src/platform/events.h"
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
        trace("draw");
        if (qen::Scene* scene = currentScene()) scene->draw();
    }

private:
    // A server has no scenes.
    qen::Scene* currentScene() const { return server() ? nullptr : qen::Scene::current(); }

    void trace(const char* hook) const {
        if (!m_trace) return;
        std::cerr << "qen: frame " << frame() << " time " << getTime() << " fps " << getFPS() << ": " << hook << "\n";
    }

    bool m_trace;
};

int usageError(const std::string& message) {
    std::cerr << "qen: " << message << "\nTry 'qen --help'.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    std::string error;
    if (!host::parseOptions(argc, argv, options, error)) return usageError(error);
    if (options.help) {
        std::cout << host::USAGE;
        return 0;
    }
    if (options.version) {
        std::cout << "qen " << QEN_VERSION << "\n";
        return 0;
    }
    host::Replay replay;
    if (!options.replay.empty() && !replay.load(options.replay, error)) return usageError(error);
    if (options.frames > 0) replay.quitAfter(options.frames);
    qen::platform::setEventSource(&replay);
    if (options.echo) qen::cout.buffer().echo(&std::cerr);
    if (options.fixedDt >= 0) qen::Game::fixedFrameTime(options.fixedDt);

    std::vector<char*> args;
    for (std::string& a : options.engineArgs) args.push_back(a.data());
    int status = 0;
    {
        Host game(static_cast<int>(args.size()), args.data(), options.trace);
        // A fixed clock makes a run repeatable, random numbers included.
        if (options.fixedDt >= 0) std::srand(1);
        game.run();
        if (!options.screenshot.empty() && !host::writeScreenshot(options.screenshot, error)) {
            std::cerr << "qen: " << error << "\n";
            status = 1;
        }
    }
    qen::cout.buffer().flushEcho();
    qen::platform::setEventSource(nullptr);
    return status;
}
