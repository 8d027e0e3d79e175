// Sprites on a real GL context: the surface fixture plus the instance registry and the sprite
// sheets started as the game starts them, a 64 x 64 viewport drawn in pixels, and a sheet
// image whose every frame quarter has a colour of its own.
#pragma once

// First: it asks for the GL 2.0 prototypes.
#include "surface_fixture.h"

#include <string>

#include "src/engine/game.h"
#include "src/render/isprite.h"
#include "src/render/sprite.h"
#include "src/world/instance.h"

namespace rendertest {

class SpriteTest : public SurfaceTest {
protected:
    static constexpr int SIDE = 64;
    // The sheet image: 4 columns and 2 rows of frames, each 16 texels square.
    static constexpr int SHEET_COLUMNS = 4, SHEET_ROWS = 2, CELL = 16;

    void SetUp() override {
        SurfaceTest::SetUp();
        qen::Instance::initialise();
        qen::Sprite::initialise();
        qen::Game::s_time = 0;
        glViewport(0, 0, SIDE, SIDE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        log();
    }
    void TearDown() override {
        qen::Instance::finalise();
        qen::Game::s_time = 0;
        SurfaceTest::TearDown();
    }

    // The colour of a quarter of a frame, quarters numbered 0 bottom left, 1 bottom right,
    // 2 top left, 3 top right as the texture has them.
    static RGBA quarterColour(int frame, int quarter) {
        return {static_cast<unsigned char>(30 * frame + 20), static_cast<unsigned char>(60 * quarter + 10), 200, 255};
    }

    // A 32-bit TGA of the sheet, bottom row first, written as name.
    static void writeSheetImage(const std::string& name) {
        const int width = SHEET_COLUMNS * CELL, height = SHEET_ROWS * CELL;
        Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int v : {width, height}) {
            file.push_back(static_cast<unsigned char>(v & 255));
            file.push_back(static_cast<unsigned char>(v >> 8));
        }
        file.push_back(32);
        file.push_back(8); // eight alpha bits, rows from the bottom
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int frame = (y / CELL) * SHEET_COLUMNS + x / CELL;
                const int quarter = (x % CELL >= CELL / 2 ? 1 : 0) + (y % CELL >= CELL / 2 ? 2 : 0);
                const RGBA c = quarterColour(frame, quarter);
                file.insert(file.end(), {c.b, c.g, c.r, c.a});
            }
        }
        write(name, file);
    }

    // QEN.sprites.<name> with the given attributes, its texture the sheet image.
    qen::Sprite* sheet(const char* name, const std::string& attributes = "") {
        writeSheetImage("sheet.tga");
        run(("qen(sprites)(" + std::string(name) +
             ") = {(texture, {(filename, \"sheet.tga\"), (compress, false), (clamp, true)})" +
             (attributes.empty() ? "" : ", " + attributes) + "};")
                .c_str());
        return qen::Resource::get<qen::Sprite>(tulve::OID(name));
    }

    // A sprite instance on a new object that holds the given attributes first.
    qen::ISprite* instance(const std::string& attributes) {
        run(("qen(test) = {" + attributes + "};").c_str());
        return qen::Instance::convert<qen::ISprite>(tulve::QEN.Get(tulve::OID("test")));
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
