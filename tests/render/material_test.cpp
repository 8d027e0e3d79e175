// Materials bound on a real GL context: colours, the colour cache, texture and shader
// binding, and the blend function, read back from GL.
#include <functional>

#include "surface_fixture.h"

using qen::Material;
using tulve::OID;

namespace {

using Four = std::array<float, 4>;

// Fixture for material tests on a live GL surface, with helpers that build a material from a
// script and read back the current blend factors.
class MaterialTest : public rendertest::SurfaceTest {
protected:
    // The material of QEN.materials.<name> with these attributes.
    Material* material(const char* name, const std::string& attributes) {
        // The attributes go inside the braces unchanged: name "m" with "(diffuse, {(g, 1.0)})"
        // runs qen(materials)(m) = {(diffuse, {(g, 1.0)})};, and empty attributes give an empty
        // table.
        run(("qen(materials)(" + std::string(name) + ") = {" + attributes + "};").c_str());
        // The resource is looked up by the same name the script just assigned, so a name used
        // twice returns the material that the second script redefined.
        return qen::Resource::get<Material>(OID(name));
    }
    // Source and destination factors come back as one pair, so a whole blend function can be
    // compared against an expected array in one check.
    static std::array<GLint, 2> blendFunction() { return {integer(GL_BLEND_SRC), integer(GL_BLEND_DST)}; }
};

TEST_F(MaterialTest, TheDefaultMaterialIsGreyAmbientWhiteDiffuseAndShiny) {
    // No script defines "default" here, so the material comes from the engine's own
    // initialisation.
    Material* standard = qen::Resource::get<Material>(OID("default"));
    ASSERT_NE(standard, nullptr);
    standard->bind();
    EXPECT_EQ(materialColour(GL_AMBIENT), (Four{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_EQ(materialColour(GL_SPECULAR), (Four{0, 0, 0, 1}));
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{1, 1, 1, 1}));
    EXPECT_EQ(materialColour(GL_SHININESS)[0], 100);
}

TEST_F(MaterialTest, ADefaultMaterialAScriptMadeIsKept) {
    qen::Resource::finalise();
    // Resources are reset so the script can define "default" before Material::initialise runs.
    qen::Resource::initialise();
    run("qen(materials) = {(default, {(shininess, 7)})};");
    qen::Material::initialise();
    // Initialise must find the script's material and create nothing, so the log has no creation
    // message.
    EXPECT_EQ(log().find("Creating resource"), std::string::npos);
    qen::Resource::get<Material>(OID("default"))->bind();
    EXPECT_EQ(materialColour(GL_SHININESS)[0], 7);
    // The built-in white diffuse would show here if initialise merged its values into the script's
    // material instead of keeping the script's.
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{0, 0, 0, 0})) << "absent components read as 0";
}

// Binding sets all the state a draw needs: a material without a texture turns texturing off,
// whatever an earlier draw left on.
TEST_F(MaterialTest, AnEmptyMaterialIsBlackUntexturedAndBlendsWithZero) {
    // A texture is left bound on unit 0 first, so a disabled GL_TEXTURE_2D afterwards can only
    // come from the material's bind.
    solid("left")->bind(0);
    material("bare", "")->bind();
    EXPECT_EQ(materialColour(GL_AMBIENT), (Four{0, 0, 0, 0}));
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{0, 0, 0, 0}));
    EXPECT_EQ(materialColour(GL_SPECULAR), (Four{0, 0, 0, 0}));
    EXPECT_EQ(materialColour(GL_SHININESS)[0], 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // An empty material gets the same factors that the "none" blending name gives below.
    EXPECT_EQ(blendFunction(), (std::array<GLint, 2>{GL_SRC_ALPHA, GL_ZERO}));
}

TEST_F(MaterialTest, UnlitDrawingTakesTheDiffuseColourAsItsCurrentColour) {
    // Only r and a are set, so g and b read as 0 and the diffuse colour is (1, 0, 0, 1).
    Material* red = material("red", "(diffuse, {(r, 1.0), (a, 1.0)})");
    // Blue is the marker for the current colour: it must survive the lit bind.
    glColor4f(0, 0, 1, 1);
    run("qen(lighting)(enabled) = true;");
    red->bind();
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Four{0, 0, 1, 1})) << "lit, the current colour is left alone";
    run("qen(lighting)(enabled) = false;");
    red->bind();
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Four{1, 0, 0, 1})) << "bound again, now unlit";
    // Text, sprites and particles set the current colour too; the material still has its own.
    glColor4f(1, 1, 1, 1);
    // The material is still current, yet the current colour is set again, unlike the cached
    // material colours in the next test.
    red->bind();
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Four{1, 0, 0, 1}));
}

TEST_F(MaterialTest, ColoursAreResentOnlyAfterAnotherMaterialWasBound) {
    Material* m = material("m", "(diffuse, {(g, 1.0)})");
    m->bind();
    // The absent alpha reads as 0, giving (0, 1, 0, 0).
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{0, 1, 0, 0}));
    // The setter changes the stored colour, but a rebind of the material that is still current
    // sends nothing.
    m->diffuse(qen::Colour(0, 0, 1, 1));
    m->bind();
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{0, 1, 0, 0})) << "still the current material";
    // Binding any other material invalidates the cache, so the next bind of m sends the new blue.
    material("n", "")->bind();
    m->bind();
    EXPECT_EQ(materialColour(GL_DIFFUSE), (Four{0, 0, 1, 1}));
}

TEST_F(MaterialTest, TheSettersMakeTheColourObjectsAndNameTheTexture) {
    Material* m = material("m", "");
    m->ambient(qen::Colour(0.5f, 0.25f, 0.125f, 1));
    m->specular(qen::Colour(1, 1, 1, 0.5f));
    // The setters store the colour as a child object under the material's database entry, and its
    // components are read back from there.
    const OID ambient = m->getID().Get(qen::ix::ambient);
    EXPECT_EQ(static_cast<float>(ambient.Get(qen::ix::g)), 0.25f);
    EXPECT_EQ(static_cast<float>(m->getID().Get(qen::ix::specular).Get(qen::ix::a)), 0.5f);
    EXPECT_EQ(m->texture(), nullptr);
    qen::Texture* t = solid("t");
    m->texture(t);
    EXPECT_EQ(m->texture(), t);
}

TEST_F(MaterialTest, BlendingNamesChooseTheBlendFunctionAndUnbindRestoresIt) {
    const struct {
        const char* blending;
        std::array<GLint, 2> function;
    } cases[] = {
        {"multiply", {GL_DST_COLOR, GL_ZERO}},
        {"add", {GL_SRC_ALPHA, GL_ONE}},
        {"normal", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"none", {GL_SRC_ALPHA, GL_ZERO}},
        {"screen", {GL_SRC_ALPHA, GL_ZERO}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blending);
        // Each case names its material after its blending value, giving one material per case.
        Material* m = material(c.blending, std::string("(blending, ") + c.blending + ")");
        m->bind();
        EXPECT_EQ(blendFunction(), c.function);
        m->unbind();
        // Unbind always returns to source-alpha over one-minus-source-alpha, whatever the bind
        // chose.
        EXPECT_EQ(blendFunction(), (std::array<GLint, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    }
}

// A material keeps its texture and blend mode as they change, however they are changed: each
// bind after a change binds what the change left.
TEST_F(MaterialTest, EachBindFollowsTheLastChangeOfTextureAndBlending) {
    qen::Texture* t = solid("t");
    Material* m = material("m", "");
    // This mode is read later by the step whose blending refers to qen(game)(mode).
    run("qen(game) = {(mode, multiply)};");
    const struct {
        const char* name;
        std::function<void()> change;
        bool textured;
        std::array<GLint, 2> function;
        bool blends;
    } steps[] = {
        {"as made", [] {}, false, {GL_SRC_ALPHA, GL_ZERO}, false},
        {"a script blends", [&] { run("qen(materials)(m)(blending) = add;"); }, false, {GL_SRC_ALPHA, GL_ONE}, true},
        {"a setter gives a texture", [&] { m->texture(t); }, true, {GL_SRC_ALPHA, GL_ONE}, true},
        {"a live definition blends", [&] { run("qen(materials)(m)(blending) = qen(game)(mode);"); }, true,
         {GL_DST_COLOR, GL_ZERO}, true},
        {"what it follows changes", [&] { run("qen(game)(mode) = normal;"); }, true,
         {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, true},
        {"a script takes the texture away", [&] { run("qen(materials)(m)(texture) = null;"); }, false,
         {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, true},
        {"a script stops blending", [&] { run("qen(materials)(m)(blending) = none;"); }, false,
         {GL_SRC_ALPHA, GL_ZERO}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The steps run in order on the same m and t, so each step's expectation includes what
        // earlier steps left, such as the texture set by the setter.
        step.change();
        m->bind();
        EXPECT_EQ(texturingOn(0), step.textured);
        // Which texture is bound is checked only on steps where texturing is expected to be on.
        if (step.textured) {
            EXPECT_EQ(boundOn(0), static_cast<GLint>(t->id()));
        }
        EXPECT_EQ(blendFunction(), step.function);
        EXPECT_EQ(m->blends(), step.blends);
        // After every step, unbind must turn texturing off again.
        m->unbind();
        EXPECT_FALSE(texturingOn(0));
    }
}

TEST_F(MaterialTest, ItsTextureIsBoundOnUnitZeroUntilUnbind) {
    qen::Texture* t = solid("t");
    Material* m = material("m", "(texture, qen(textures)(t))");
    m->bind();
    EXPECT_EQ(boundOn(0), static_cast<GLint>(t->id()));
    EXPECT_TRUE(texturingOn(0));
    m->unbind();
    EXPECT_FALSE(texturingOn(0));
}

TEST_F(MaterialTest, AShaderThatCannotRunLeavesTheMaterialItsOwnTexture) {
    qen::Texture* own = solid("own");
    qen::Texture* listed = solid("listed");
    shader("s", "plain.vert", "plain.frag", "(colourmap, qen(textures)(listed))");
    Material* m = material("m", "(texture, qen(textures)(own)), (shader, qen(shaders)(s))");
    // With shaders off, no shader becomes current and the material binds its own texture.
    qen::Shader::enabled(false);
    m->bind();
    EXPECT_EQ(qen::Shader::s_current, nullptr);
    EXPECT_EQ(boundOn(0), static_cast<GLint>(own->id()));
    m->unbind();

    qen::Shader::enabled(true);
    m->bind();
    // On failure the log is printed to show why the shader did not become current.
    ASSERT_NE(qen::Shader::s_current, nullptr) << log();
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(qen::Shader::s_current->program()));
    // With the shader running, unit 0 holds the shader's colourmap texture instead of the
    // material's own.
    EXPECT_EQ(boundOn(0), static_cast<GLint>(listed->id())) << "the shader's textures, not the material's";
    m->unbind();
    // Unbind also clears the GL program and the current shader.
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(qen::Shader::s_current, nullptr);
}

} // namespace
