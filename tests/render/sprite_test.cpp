// Sprite sheets and sprite instances drawn straight into a 64 x 64 viewport: which part of the
// sheet a frame shows, mirroring, tint, screen placement and turning, the frame stepping on
// with a fixed clock, and the GL state a draw leaves behind.
#include <gtest/gtest.h>

#include <cmath>

#include "sprite_fixture.h"

using qen::ISprite;
using qen::Sprite;
using rendertest::RGBA;
using tulve::OID;

namespace {

const float PI = 3.14159265f;

class SheetTest : public rendertest::SpriteTest {};

TEST_F(SheetTest, CountsThatAreAbsentOrZeroBecomeOneWhenTheSheetIsMade) {
    run("qen(sprites)(a) = {(columns, 0), (rows, 3)};");
    Sprite* sheet = qen::Resource::get<Sprite>(OID("a"));
    ASSERT_NE(sheet, nullptr);
    const OID object = sheet->getID();
    EXPECT_EQ(object.Get(qen::ix::columns), OID(1));
    EXPECT_EQ(object.Get(qen::ix::rows), OID(3));
    EXPECT_EQ(object.Get(qen::ix::frames), OID(1));
}

TEST_F(SheetTest, InitialiseKeepsSheetsAScriptMadeFirst) {
    run("qen(sprites) = {(kept, {(columns, 2)})};");
    qen::Sprite::initialise();
    EXPECT_EQ(tulve::QEN.Get(qen::ix::sprites).Get(OID("kept")).Get(qen::ix::columns), OID(2));
}

// A world sprite 2 x 2 fills the viewport under identity matrices; (8, 8) and (56, 56) lie well
// inside the bottom left and top right quarters of the frame shown.
TEST_F(SheetTest, AFrameShowsItsCellOfTheSheetMirroredAsTheFlagsSay) {
    const struct {
        const char* sheetAttributes;
        int frame;
        int bottomLeftFrame, bottomLeftQuarter, topRightFrame, topRightQuarter;
    } cases[] = {
        {"(columns, 4), (rows, 2)", 0, 0, 0, 0, 3},
        {"(columns, 4), (rows, 2)", 5, 5, 0, 5, 3},
        {"(columns, 4), (rows, 2), (fliph, true)", 5, 5, 1, 5, 2},
        {"(columns, 4), (rows, 2), (flipv, true)", 5, 5, 2, 5, 1},
        {"(columns, 4), (rows, 2), (fliph, true), (flipv, true)", 5, 5, 3, 5, 0},
        // Frame 3 of a 2 x 2 cut is the top right quarter of the image: image frames 6 and 7.
        {"(columns, 2), (rows, 2)", 3, 6, 0, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheetAttributes) + " frame " + std::to_string(c.frame));
        sheet("s", c.sheetAttributes);
        ISprite* sprite = instance("(sprite, qen(sprites)(s)), (width, 2), (height, 2), (frame, " +
                                   std::to_string(c.frame) + ")");
        clear();
        sprite->draw();
        EXPECT_EQ(pixel(8, 8), quarterColour(c.bottomLeftFrame, c.bottomLeftQuarter));
        EXPECT_EQ(pixel(56, 56), quarterColour(c.topRightFrame, c.topRightQuarter));
    }
}

TEST_F(SheetTest, TheFrameRectangleFollowsTheFrameTheCutAndTheSheet) {
    sheet("s", "(columns, 4), (rows, 2)");
    ISprite* sprite = instance("(sprite, qen(sprites)(s)), (width, 2), (height, 2), (frame, 3)");
    const auto shown = [&] {
        clear();
        sprite->draw();
        return pixel(8, 8);
    };
    EXPECT_EQ(shown(), quarterColour(3, 0));
    run("qen(test)(frame) = 6;");
    EXPECT_EQ(shown(), quarterColour(6, 0));
    // Frame 1 of a 2 x 1 cut is the right half of the whole image.
    run("qen(sprites)(s)(columns) = 2; qen(sprites)(s)(rows) = 1; qen(test)(frame) = 1;");
    EXPECT_EQ(shown(), quarterColour(2, 0));
    run("qen(sprites)(other) = {(texture, qen(sprites)(s)(texture)), (columns, 4), (rows, 2)};"
        "qen(test)(sprite) = qen(sprites)(other);");
    EXPECT_EQ(shown(), quarterColour(1, 0));
}

TEST_F(SheetTest, TintColoursTheSpriteAndWithoutASheetTheRectangleIsPlain) {
    sheet("s", "(columns, 4), (rows, 2)");
    ISprite* tinted = instance("(sprite, qen(sprites)(s)), (width, 2), (height, 2), (tint, {(r, 1), (a, 1)})");
    tinted->draw();
    EXPECT_EQ(pixel(8, 8), (RGBA{quarterColour(0, 0).r, 0, 0, 255}));
    run("qen(plain) = {(world, false), (width, 16), (height, 16), (x, 32), (y, 32), (tint, {(g, 1), (a, 1)})};");
    clear();
    qen::Instance::convert<ISprite>(tulve::QEN.Get(OID("plain")))->draw();
    EXPECT_EQ(pixel(32, 32), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(pixel(20, 20), (RGBA{0, 0, 0, 255}));
}

// Lighting is switched off for the sprite and back on after it; depth is not written; the
// matrices and the culling are as they were.
TEST_F(SheetTest, ADrawLeavesTheGLStateAsItFoundIt) {
    sheet("s");
    for (const char* world : {"true", "false"}) {
        SCOPED_TRACE(world);
        ISprite* sprite = instance(std::string("(sprite, qen(sprites)(s)), (width, 2), (height, 2), (world, ") +
                                   world + ")");
        qen::Lighting::enabled(true);
        glEnable(GL_CULL_FACE);
        const GLint modelview = integer(GL_MODELVIEW_STACK_DEPTH), projection = integer(GL_PROJECTION_STACK_DEPTH);
        sprite->draw();
        EXPECT_TRUE(qen::Lighting::enabled());
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), modelview);
        EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), projection);
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    }
}

// Screen sprites ---------------------------------------------------------------

TEST_F(SheetTest, AScreenSpriteWithoutASizeTakesItsTexturesPixelSize) {
    sheet("s", "(columns, 4), (rows, 2)");
    const struct {
        const char* attributes;
        OID width, height;
    } cases[] = {
        {"(world, false), (sprite, qen(sprites)(s))", OID(64.0f), OID(32.0f)},
        {"(world, false), (sprite, qen(sprites)(s)), (width, 10)", OID(10), OID(32.0f)},
        {"(sprite, qen(sprites)(s))", tulve::Null, tulve::Null},
        {"(world, false)", tulve::Null, tulve::Null},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ISprite* sprite = instance(c.attributes);
        EXPECT_EQ(sprite->get(qen::ix::width), c.width);
        EXPECT_EQ(sprite->get(qen::ix::height), c.height);
    }
    // A world sprite laid on the screen later gets its size then.
    ISprite* later = instance("(sprite, qen(sprites)(s))");
    EXPECT_EQ(later->get(qen::ix::world), tulve::True);
    later->set(qen::ix::world, tulve::False);
    EXPECT_EQ(later->get(qen::ix::width), OID(64.0f));
}

TEST_F(SheetTest, Make2DPlacesTheSpriteInPixelsFromTheViewportsTopLeft) {
    Sprite* s = sheet("s", "(columns, 4), (rows, 2)");
    ISprite* sprite = qen::Instance::create<ISprite>();
    sprite->make2D(s, 10, 20, 0, 0);
    EXPECT_EQ(sprite->get(qen::ix::world), tulve::False);
    EXPECT_EQ(sprite->get(qen::ix::sprite), s->getID());
    EXPECT_EQ(sprite->get(qen::ix::x), OID(10.0f));
    EXPECT_EQ(sprite->get(qen::ix::y), OID(20.0f));
    EXPECT_EQ(sprite->get(qen::ix::z), OID(0.0f));
    EXPECT_EQ(sprite->get(qen::ix::width), OID(64.0f));
    EXPECT_EQ(sprite->get(qen::ix::height), OID(32.0f));
    // Centred 20 from the left and 16 from the top: 12 to 28 across, 44 to 52 up from the bottom.
    sprite->make2D(s, 20, 16, 16, 8);
    EXPECT_EQ(sprite->get(qen::ix::width), OID(16.0f));
    EXPECT_EQ(sprite->get(qen::ix::height), OID(8.0f));
    sprite->draw();
    const RGBA black{0, 0, 0, 255};
    EXPECT_NE(pixel(20, 48), black);
    for (const auto& outside : {std::pair{20, 16}, {10, 48}, {30, 48}, {20, 54}, {20, 42}}) {
        EXPECT_EQ(pixel(outside.first, outside.second), black) << outside.first << ", " << outside.second;
    }
}

// A quarter turn counter-clockwise takes the frame's bottom left quarter to the bottom right.
TEST_F(SheetTest, RollTurnsAScreenSpriteCounterClockwise) {
    Sprite* s = sheet("s", "(columns, 4), (rows, 2)");
    ISprite* sprite = qen::Instance::create<ISprite>();
    sprite->make2D(s, 32, 32, 32, 32);
    const struct {
        float roll;
        int quarterAtBottomRight;
    } cases[] = {{0, 1}, {PI / 2, 0}, {PI, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roll);
        sprite->set(qen::ix::roll, OID(c.roll));
        clear();
        sprite->draw();
        EXPECT_EQ(pixel(40, 24), quarterColour(0, c.quarterAtBottomRight));
    }
}

// Animation --------------------------------------------------------------------

TEST_F(SheetTest, TheFrameStepsOnOnlyWhenAWholeFrameTimeHasPassed) {
    sheet("s", "(columns, 4), (rows, 2), (frames, 8)");
    ISprite* sprite = instance("(sprite, qen(sprites)(s)), (fps, 10)");
    // Updates every 0.03 s: the fourth reaches 0.12 s, and the 0.02 s beyond is dropped.
    const int expected[] = {0, 0, 0, 1, 1, 1, 1, 2};
    for (int step = 1; step <= 8; ++step) {
        qen::Game::s_time = 0.03 * step;
        sprite->update();
        EXPECT_EQ(sprite->get(qen::ix::frame).toInt(), expected[step - 1]) << "update " << step;
    }
}

TEST_F(SheetTest, FramesBeyondTheLastWrapAroundTheSheet) {
    sheet("s", "(frames, 3)");
    const struct {
        int frame;
        double time;
        int expected;
    } cases[] = {{2, 0.1, 0}, {1, 0.1, 2}, {0, 1.0, 1}};
    for (const auto& c : cases) {
        ISprite* sprite = instance("(sprite, qen(sprites)(s)), (fps, 10), (frame, " + std::to_string(c.frame) + ")");
        qen::Game::s_time = c.time;
        sprite->update();
        EXPECT_EQ(sprite->get(qen::ix::frame), OID(c.expected)) << c.frame << " after " << c.time;
    }
}

TEST_F(SheetTest, WithoutAnyFpsOrSheetTheFrameStays) {
    ISprite* unsheeted = instance("(fps, 10), (frame, 1)");
    qen::Game::s_time = 5;
    unsheeted->update();
    EXPECT_EQ(unsheeted->get(qen::ix::frame), OID(1));
    sheet("s", "(frames, 8)");
    ISprite* still = instance("(sprite, qen(sprites)(s)), (frame, 1)");
    still->update();
    EXPECT_EQ(still->get(qen::ix::frame), OID(1));
}

} // namespace
