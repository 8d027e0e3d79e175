// Primitives: what a new one is made of, its bounding volume following its size, and what
// drawing a sphere or cylinder writes back; drawn into the sprite fixture's viewport.
#include <gtest/gtest.h>

#include <vector>

#include "src/render/iprimitive.h"
#include "src/render/itext.h"
#include "src/render/material.h"
#include "sprite_fixture.h"

#include <GL/glu.h>

using qen::IPrimitive;
using tulve::OID;

namespace {

// Shows the bounding box that the scene and the collision queries read.
class ProbePrimitive : public IPrimitive {
public:
    using IPrimitive::IPrimitive;
    const qen::Vector3D& boxMax() const { return m_max; }
    const qen::Vector3D& boxMin() const { return m_min; }
    float sphereRadius() const { return m_radius; }
    void settled() { m_moved = 0; }
};

class PrimitiveTest : public rendertest::SpriteTest {
protected:
    ProbePrimitive* primitive(const std::string& attributes) {
        run(("qen(test) = {" + attributes + "};").c_str());
        return qen::Instance::convert<ProbePrimitive>(tulve::QEN.Get(OID("test")));
    }
    static void expectBox(const ProbePrimitive& p, float x, float y, float z) {
        EXPECT_FLOAT_EQ(p.boxMax().x, x);
        EXPECT_FLOAT_EQ(p.boxMax().y, y);
        EXPECT_FLOAT_EQ(p.boxMax().z, z);
        EXPECT_FLOAT_EQ(p.boxMin().x, -x);
        EXPECT_FLOAT_EQ(p.boxMin().y, -y);
        EXPECT_FLOAT_EQ(p.boxMin().z, -z);
    }
};

TEST_F(PrimitiveTest, ANewPrimitiveIsASolidUnitBoxOfTheDefaultMaterial) {
    ProbePrimitive* p = primitive("");
    EXPECT_EQ(p->get(qen::ix::primitive), qen::ix::cube);
    for (const OID& key : {qen::ix::width, qen::ix::height, qen::ix::depth}) EXPECT_EQ(p->get(key), OID(1.0f));
    EXPECT_EQ(p->get(qen::ix::material), qen::Resource::get<qen::Material>(OID("default"))->getID());
    EXPECT_EQ(p->get(qen::ix::solid), tulve::True);
    EXPECT_EQ(p->get(OID("mode")), OID(1));
    EXPECT_FLOAT_EQ(p->sphereRadius(), 0.8f);
    expectBox(*p, 0.5f, 0.5f, 0.5f);
}

TEST_F(PrimitiveTest, ScriptedAttributesStayAndSolidAndModeAreAlwaysWritten) {
    ProbePrimitive* p = primitive("(primitive, sphere), (width, 2), (solid, false), (mode, 0), (radius, 3)");
    EXPECT_EQ(p->get(qen::ix::primitive), OID("sphere"));
    EXPECT_EQ(p->get(qen::ix::width), OID(2));
    EXPECT_EQ(p->get(qen::ix::solid), tulve::True);
    EXPECT_EQ(p->get(OID("mode")), OID(1));
    EXPECT_FLOAT_EQ(p->sphereRadius(), 3);
    expectBox(*p, 1, 0.5f, 0.5f);
}

TEST_F(PrimitiveTest, TheBoundingVolumeFollowsTheSizeAndMarksThePrimitiveMoved) {
    ProbePrimitive* p = primitive("");
    p->settled();
    run("qen(test)(width) = 4;");
    EXPECT_TRUE(p->moved());
    expectBox(*p, 2, 0.5f, 0.5f);
    p->size(6, 8, 10);
    expectBox(*p, 3, 4, 5);
    EXPECT_EQ(p->get(qen::ix::depth), OID(10.0f));
    p->settled();
    run("qen(test)(radius) = 2.5;");
    EXPECT_TRUE(p->moved());
    EXPECT_FLOAT_EQ(p->sphereRadius(), 2.5f);
}

TEST_F(PrimitiveTest, DrawingFillsInTheSidesAndASpheresRadiusAndMode) {
    const struct {
        const char* attributes;
        OID sides, radius, mode;
    } cases[] = {
        {"(primitive, sphere), (width, 2), (height, 3), (depth, 4)", OID(3), OID(1.0f), OID(0)},
        {"(primitive, sphere), (radius, 0.25), (sides, 2)", OID(3), OID(0.25f), OID(0)},
        {"(primitive, sphere), (sides, 12)", OID(12), OID(0.5f), OID(0)},
        {"(primitive, cylinder), (sides, 2)", OID(3), tulve::Null, OID(1)},
        {"(primitive, cylinder)", OID(3), tulve::Null, OID(1)},
        {"(primitive, cube)", tulve::Null, tulve::Null, OID(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ProbePrimitive* p = primitive(c.attributes);
        p->draw();
        EXPECT_EQ(p->get(OID("sides")), c.sides);
        EXPECT_EQ(p->get(qen::ix::radius), c.radius);
        EXPECT_EQ(p->get(OID("mode")), c.mode);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Under identity matrices a 1 x 1 x 1 shape covers the middle half of the viewport.
TEST_F(PrimitiveTest, AnUnknownShapeDrawsNothingButStillBindsTheMaterial) {
    run("qen(materials)(red) = {(diffuse, {(r, 1), (a, 1)}), (blending, add)};");
    for (const char* shape : {"cube", "sphere", "cylinder", "cone"}) {
        SCOPED_TRACE(shape);
        ProbePrimitive* p = primitive(std::string("(material, qen(materials)(red)), (primitive, ") + shape + ")");
        qen::Lighting::enabled(false);
        clear();
        glBlendFunc(GL_ONE, GL_ONE);
        p->draw();
        const bool drawn = std::string(shape) != "cone";
        EXPECT_EQ(pixel(32, 32), drawn ? (rendertest::RGBA{255, 0, 0, 255}) : (rendertest::RGBA{0, 0, 0, 255}));
        EXPECT_EQ(pixel(4, 4), (rendertest::RGBA{0, 0, 0, 255}));
        EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA); // unbound again
    }
}

// Each draw sets the texturing it needs: an untextured primitive drawn after a textured one
// and a text shows its own colour, not the texture left bound on unit 0.
TEST_F(PrimitiveTest, AnUntexturedPrimitiveAfterTextShowsItsOwnColour) {
    texture("g", "(width, 2), (height, 2), (compress, false), (defaultcolour, {(g, 1.0), (a, 1.0)})");
    run("qen(materials) = {(green, {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}), (texture, qen(textures)(g))}),"
        " (red, {(diffuse, {(r, 1), (a, 1)})})};");
    qen::Lighting::enabled(false);
    primitive("(material, qen(materials)(green))")->draw();
    EXPECT_EQ(pixel(32, 32), (rendertest::RGBA{0, 255, 0, 255}));
    run("qen(words) = {(text, \"Hi\")};");
    qen::Instance::convert<qen::IText>(tulve::QEN.Get(OID("words")))->draw();
    glDisable(GL_DEPTH_TEST); // as this fixture draws; text turns it back on
    clear();
    primitive("(material, qen(materials)(red))")->draw();
    EXPECT_EQ(pixel(32, 32), (rendertest::RGBA{255, 0, 0, 255}));
}

// Seen from in front, through a camera at z = 3 looking at the origin.
void lookFromFront() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 0.1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void leaveFront() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A picture whose red grows from left to right and green from bottom to top: every shape shows
// it upright and reading left to right from outside, as a box face does.
TEST_F(PrimitiveTest, ShapesShowTheirPictureUprightAndReadingLeftToRight) {
    const int SIZE = 16;
    rendertest::Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, SIZE, 0, SIZE, 0, 32, 8};
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            file.insert(file.end(), {0, static_cast<unsigned char>(y * 16 + 8), static_cast<unsigned char>(x * 16 + 8), 255});
        }
    }
    write("ramp.tga", file);
    texture("ramp", "(filename, \"ramp.tga\"), (compress, false)");
    run("qen(materials)(ramp) = {(diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)}), (texture, qen(textures)(ramp))};");
    qen::Lighting::enabled(false);
    for (const char* shape : {"cube", "sphere", "cylinder"}) {
        SCOPED_TRACE(shape);
        ProbePrimitive* p = primitive(std::string("(material, qen(materials)(ramp)), (sides, 32), (primitive, ") + shape + ")");
        lookFromFront();
        p->draw();
        const int c = SIDE / 2, d = 6;
        EXPECT_LT(pixel(c - d, c).r + 20, pixel(c + d, c).r) << "s grows to the right";
        EXPECT_LT(pixel(c, c - d).g + 20, pixel(c, c + d).g) << "t grows upwards";
        leaveFront();
    }
}

// A narrow cylinder facing a light is lit as brightly as a wide one and as a box's face.
TEST_F(PrimitiveTest, ACylinderIsLitLikeABoxWhateverItsWidth) {
    qen::Lighting::enabled(true);
    const float direction[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    std::vector<int> brightness;
    for (const char* shape : {"(primitive, cube)", "(primitive, cylinder), (width, 2), (depth, 2)",
                              "(primitive, cylinder), (width, 0.6), (depth, 0.6)"}) {
        ProbePrimitive* p = primitive(std::string("(sides, 64), ") + shape);
        lookFromFront();
        glPushMatrix();
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glPopMatrix();
        p->draw();
        brightness.push_back(pixel(SIDE / 2, SIDE / 2).r);
        leaveFront();
    }
    glDisable(GL_LIGHT0);
    qen::Lighting::enabled(false);
    EXPECT_GT(brightness[0], 200);
    EXPECT_NEAR(brightness[1], brightness[0], 4);
    EXPECT_NEAR(brightness[2], brightness[0], 4);
}

} // namespace
