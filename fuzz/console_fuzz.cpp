// libFuzzer target: every input is typing at the open console on a fresh database. Each byte is
// a key's raw code, pressed and released; the shift key's code (16) presses shift and leaves it
// down until its next turn. Return runs the line through the console's parser.
#include <cstdint>

#include "objectdb/tulve.h"
#include "sandbox.h"
#include "src/engine/console.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/input/keyboard.h"

namespace {

char workDirectory[] = "/tmp/console_fuzz.XXXXXX";

void removeWorkDirectory() { rmdir(workDirectory); }

const uint8_t SHIFT = 16;

} // namespace

// A typed "%include" opens whatever a relative name finds, so the run works in an empty directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tulve::Initialise();
    qen::createIndices();
    qen::Keyboard::initialise();
    qen::Console::initialise();
    qen::Console::enabled(true);
    bool shifted = false;
    for (size_t i = 0; i < size; ++i) {
        const tulve::OID key = tulve::OID::FromChar(static_cast<char>(data[i]));
        if (data[i] == SHIFT) {
            shifted = !shifted;
            if (shifted) {
                qen::Keyboard::keyDown(key);
            } else {
                qen::Keyboard::keyUp(key);
            }
            continue;
        }
        qen::Keyboard::keyDown(key);
        qen::Keyboard::keyUp(key);
    }
    // Without a window this only moves the message stream into the scroll-back.
    qen::Console::draw();
    qen::Console::finalise();
    qen::Keyboard::finalise();
    tulve::Finalise();
    qen::cout.str("");
    return 0;
}
