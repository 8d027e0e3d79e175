// Fonts render the system's typefaces into 96 display lists; text instances draw a line of
// them at a window position. What GL drew is read back.
#include "text_fixture.h"

#include <cmath>

#include "objectdb/definition.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/render/itext.h"
#include "src/world/lighting.h"

using qen::Font;
using qen::IText;
using tulve::OID;
using tulve::QEN;

namespace rendertest {
namespace {

using FontTest = TextTest;

TEST_F(FontTest, BuildsOneListPerPrintableCharacterThatDrawsItsGlyph) {
    Font* f = font("plain", "(name, \"courier\"), (size, 16)");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getBase(), -1);
    for (int k = 0; k < 96; ++k) EXPECT_TRUE(glIsList(f->getBase() + k)) << "character " << 32 + k;
    EXPECT_FALSE(glIsList(f->getBase() + 96));

    write(*f, " ", 10, 10);
    EXPECT_EQ(ink().count, 0) << "a blank draws nothing";
    EXPECT_GT(rasterX(), 10) << "but moves the raster position on";

    clear();
    write(*f, "H", 10, 10);
    const Ink h = ink();
    EXPECT_GT(h.count, 10);
    // The glyph stands on the baseline at the raster position and is at most a size tall.
    EXPECT_GE(h.left, 10);
    EXPECT_EQ(h.bottom, 10);
    EXPECT_LE(h.height(), 16);
    EXPECT_GE(h.height(), 8);
}

TEST_F(FontTest, ListBaseMinus32PlusTheCharacterDrawsThatCharacter) {
    Font* f = font("plain", "(name, \"courier\"), (size, 16)");
    // A full stop is small and low; a capital is tall: the list for '.' is base + 14.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
    glRasterPos2f(10, 10);
    glCallList(f->getBase() + ('.' - 32));
    const Ink dot = ink();
    clear();
    glRasterPos2f(10, 10);
    glCallList(f->getBase() + ('H' - 32));
    const Ink capital = ink();
    EXPECT_GT(dot.count, 0);
    EXPECT_LT(dot.height(), capital.height() / 2);
}

TEST_F(FontTest, NameChoosesTheTypeface) {
    // "courier" is matched to a face of equal widths; a serif face is proportional.
    Font* mono = font("mono", "(name, \"courier\"), (size, 16)");
    Font* serif = font("serif", "(name, \"Liberation Serif\"), (size, 16)");
    EXPECT_EQ(advance(*mono, "iiii"), advance(*mono, "MMMM"));
    EXPECT_LT(advance(*serif, "iiii"), advance(*serif, "MMMM"));
}

TEST_F(FontTest, BoldInksMoreThanRegular) {
    Font* regular = font("regular", "(name, \"courier\"), (size, 16), (bold, false)");
    write(*regular, "HHHH", 4, 10);
    const int thin = ink().count;
    clear();
    Font* heavy = font("heavy", "(name, \"courier\"), (size, 16), (bold, true)");
    write(*heavy, "HHHH", 4, 10);
    EXPECT_GT(ink().count, thin);
}

TEST_F(FontTest, ChangingAnAttributeRebuildsTheLists) {
    Font* f = font("plain", "(name, \"courier\"), (size, 16)");
    write(*f, "H", 10, 10);
    const int small = ink().height();
    clear();
    run("qen(fonts)(plain)(size) = 24;");
    ASSERT_NE(f->getBase(), -1);
    EXPECT_TRUE(glIsList(f->getBase() + 95));
    write(*f, "H", 10, 10);
    EXPECT_GT(ink().height(), small);

    const float regular = [&] { clear(); write(*f, "HHHH", 4, 10); return ink().count; }();
    run("qen(fonts)(plain)(bold) = true;");
    clear();
    write(*f, "HHHH", 4, 10);
    EXPECT_GT(ink().count, regular);
}

TEST_F(FontTest, WithoutANameThereAreNoListsUntilOneIsSet) {
    Font* f = font("nameless", "(size, 16), (bold, true)");
    EXPECT_EQ(f->getBase(), -1);
    run("qen(fonts)(nameless)(size) = 20;");
    EXPECT_EQ(f->getBase(), -1) << "a size alone builds nothing";
    run("qen(fonts)(nameless)(name) = \"courier\";");
    ASSERT_NE(f->getBase(), -1);
    write(*f, "H", 10, 10);
    EXPECT_GT(ink().count, 0);
}

TEST_F(FontTest, DestroyingTheFontDeletesItsLists) {
    const int base = font("plain", "(name, \"courier\"), (size, 16)")->getBase();
    ASSERT_TRUE(glIsList(base));
    qen::Resource::destroyAll();
    EXPECT_FALSE(glIsList(base));
    EXPECT_FALSE(glIsList(base + 95));
}

// Text is UTF-8: a character beyond ASCII takes the glyph the typeface has for it; characters
// it lacks and bytes that are no UTF-8 draw nothing and take no room.
TEST_F(FontTest, TextIsUtf8AndDrawsEveryCharacterTheTypefaceHas) {
    Font* f = font("sans", "(name, \"Liberation Sans\"), (size, 24)");
    const float caf = advance(*f, "caf");
    EXPECT_FLOAT_EQ(advance(*f, "caf\xC3\xA9") - caf, advance(*f, "cafe") - caf) << "\u00e9 is as wide as e";
    clear();
    write(*f, "e", 10, 10);
    const Ink plain = ink();
    clear();
    write(*f, "\xC3\xA9", 10, 10);
    const Ink accented = ink();
    EXPECT_GT(accented.top, plain.top) << "the accent stands above the letter";
    EXPECT_EQ(accented.left, plain.left);
    const struct {
        const char* name;
        const char* text;
    } skipped[] = {
        {"a character the typeface lacks", "caf\xF0\x9F\x82\xA1"},
        {"a byte that starts nothing", "caf\xFF"},
        {"a sequence cut short", "caf\xC3"},
        {"a continuation without its lead", "caf\xA9"},
    };
    for (const auto& c : skipped) EXPECT_FLOAT_EQ(advance(*f, c.text), caf) << c.name;
    EXPECT_FLOAT_EQ(advance(*f, "\xC3" "caf"), caf) << "a lead byte without its continuation takes only itself";
}

// Letters are spaced by the typeface's own advances, unrounded, and its kerning between pairs.
TEST_F(FontTest, SpacingFollowsTheTypefacesAdvancesAndKerning) {
    Font* f = font("sans", "(name, \"Liberation Sans\"), (size, 24)");
    const float one = advance(*f, "i");
    EXPECT_FLOAT_EQ(advance(*f, "iiiiiiiiii"), 10 * one) << "every i as far from the next";
    EXPECT_NE(one, std::floor(one)) << "an advance of a fraction of a pixel is kept";
    EXPECT_LT(advance(*f, "AV"), advance(*f, "A") + advance(*f, "V")) << "A and V kern closer";
    EXPECT_FLOAT_EQ(advance(*f, "AH"), advance(*f, "A") + advance(*f, "H"));
}

// Text instances ------------------------------------------------------------------

class ITextTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        qen::Lighting::initialise();
    }
    void TearDown() override {
        qen::Instance::destroyAll();
        qen::Lighting::finalise();
        TextTest::TearDown();
    }
    // A text instance in the current scene's objects section.
    void place(const std::string& name, const std::string& attributes) {
        qen::DB::child(QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances), qen::ix::objects);
        ASSERT_EQ(run(("qen(scenes)(cur)(instances)(objects)(" + name + ") = {" + attributes + "};").c_str()), 0);
        qen::Scene::current()->build();
    }
    static OID section() {
        return QEN.Get(qen::ix::scenes).Get(qen::ix::cur).Get(qen::ix::instances).Get(qen::ix::objects);
    }
    static void drawScene() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        qen::Scene::current()->draw();
    }
};

TEST_F(ITextTest, DrawsInItsColourSizePixelsBelowItsPosition) {
    font("big", "(name, \"courier\"), (size, 16)");
    place("hello", "(x, 10), (y, 20), (text, \"Hi\"), (font, qen(fonts)(big)),"
                   "(colour, {(r, 1.0), (g, 0.0), (b, 0.0), (a, 1.0)})");
    drawScene();
    const Ink text = ink();
    ASSERT_GT(text.count, 0);
    // The baseline is 36 pixels below the top edge: window row 80 - 36 = 44.
    EXPECT_EQ(text.bottom, HEIGHT - 36);
    EXPECT_GE(text.left, 10);
    EXPECT_LE(text.left, 12);
    const std::vector<unsigned char> rgba = pixels();
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i] || rgba[i + 1] || rgba[i + 2]) {
            ASSERT_EQ(rgba[i + 1], 0);
            ASSERT_EQ(rgba[i + 2], 0);
        }
    }
}

TEST_F(ITextTest, StartsAtTheRasterPositionOfItsCorner) {
    font("big", "(name, \"courier\"), (size, 16)");
    place("empty", "(x, 10), (y, 20), (text, \"\"), (font, qen(fonts)(big))");
    drawScene();
    const std::array<float, 4> raster = floats(GL_CURRENT_RASTER_POSITION);
    EXPECT_FLOAT_EQ(raster[0], 10);
    EXPECT_FLOAT_EQ(raster[1], HEIGHT - 36);
}

// Texturing stays off after text: the next draw turns on what it needs.
TEST_F(ITextTest, LeavesColourWhiteTexturingOffAndRestoresDepthAndLighting) {
    font("big", "(name, \"courier\"), (size, 16)");
    place("hello", "(x, 10), (y, 20), (text, \"Hi\"), (font, qen(fonts)(big))");
    run("qen(lighting)(enabled) = true;");
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    drawScene();
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(qen::Lighting::enabled());
    GLint depth = -1;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// Text is drawn unlit without a word to the database: whatever watches qen(lighting)(enabled),
// a macro's trigger as much as this handler, hears nothing while text is drawn frame after frame.
TEST_F(ITextTest, DrawingLeavesTheLightingSettingAlone) {
    struct Watch : tulve::Triggerable {
        int heard = 0;
        Watch() { m_oid.Define(OID(0), new tulve::Definition(QEN(qen::ix::lighting)(qen::ix::enabled))); }
        void OnTrigger(const OID&, const OID&, const OID&, const OID&) override { ++heard; }
    };
    font("big", "(name, \"courier\"), (size, 16)");
    place("hello", "(x, 10), (y, 20), (text, \"Hi\"), (font, qen(fonts)(big))");
    run("qen(lighting)(enabled) = true;");
    Watch watch;
    ASSERT_EQ(watch.heard, 1); // as the watch is set up
    for (int frame = 0; frame < 3; ++frame) drawScene();
    EXPECT_EQ(watch.heard, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    run("qen(lighting)(enabled) = false;");
    EXPECT_EQ(watch.heard, 2) << "a real change is still heard";
    drawScene();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(ITextTest, WithoutColourDrawsInTransparentBlackAndColourMakesTheObject) {
    font("default", "(name, \"courier\"), (size, 16)");
    place("plain", "(x, 10), (y, 20), (text, \"Hi\")");
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawScene();
    // Black on blue: the text drew, in the default font, and in no colour.
    const std::vector<unsigned char> rgba = pixels();
    int blackPixels = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) blackPixels += rgba[i + 2] == 0;
    EXPECT_GT(blackPixels, 0);

    IText* text = qen::Instance::get<IText>(OID("plain"));
    ASSERT_NE(text, nullptr);
    const qen::Colour none = text->colour();
    EXPECT_EQ(none.a, 0);
    text->colour(qen::Colour(0, 1, 0, 1));
    const OID made = text->getID().Get(qen::ix::colour);
    ASSERT_NE(made, tulve::Null);
    EXPECT_EQ(static_cast<float>(made.Get(qen::ix::g)), 1.0f);
    clear();
    drawScene();
    const Ink green = ink();
    EXPECT_GT(green.count, 0);
}

TEST_F(ITextTest, WithoutAnyFontDrawsNothing) {
    place("plain", "(x, 10), (y, 20), (text, \"Hi\"), (colour, {(r, 1.0), (a, 1.0)})");
    drawScene();
    EXPECT_EQ(ink().count, 0);
}

TEST_F(ITextTest, SkipsBytesThatHaveNoList) {
    font("big", "(name, \"courier\"), (size, 16)");
    place("odd", "(x, 10), (y, 20), (font, qen(fonts)(big)), (colour, {(r, 1.0), (a, 1.0)})");
    section().Get(OID("odd")).Set(qen::ix::text, tulve::tstring::verbatim("\x01\xc8H").oid());
    place("even", "(x, 10), (y, 60), (text, \"H\"), (font, qen(fonts)(big)), (colour, {(r, 1.0), (a, 1.0)})");
    drawScene();
    // Both H's start at the same column: the tab drew nothing and moved nothing.
    const std::vector<unsigned char> rgba = pixels();
    auto firstColumn = [&](int fromRow, int toRow) {
        for (int x = 0; x < WIDTH; ++x)
            for (int y = fromRow; y < toRow; ++y)
                if (rgba[(y * WIDTH + x) * 4]) return x;
        return -1;
    };
    const int upper = firstColumn(HEIGHT - 36, HEIGHT);
    const int lower = firstColumn(0, HEIGHT - 36);
    EXPECT_NE(upper, -1);
    EXPECT_EQ(upper, lower);
}

} // namespace
} // namespace rendertest
