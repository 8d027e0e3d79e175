// GLSL shaders built from files on a real GL context: building on first bind and its
// failures, variables and their cached locations, texture units per sampler, the switch.
#include "surface_fixture.h"

using qen::Shader;
using tulve::OID;

namespace {

// Fixture for the GLSL shader tests. Its helpers read program state back through raw GL calls
// rather than through Shader, so each check sees what the GL actually holds.
class ShaderTest : public rendertest::SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // Every test in this fixture builds programs, so without shader support each one stops
        // here instead of failing later on a missing program.
        ASSERT_TRUE(Shader::s_available) << "the GL offers no shaders";
    }
    // The -1 fill is what comes back when the GL writes nothing, for example for a name the linked
    // program does not have.
    static GLint uniform(const Shader& s, const char* name) {
        GLint value = -1;
        glGetUniformiv(s.program(), glGetUniformLocation(s.program(), name), &value);
        return value;
    }
    static std::array<float, 4> uniformFloats(const Shader& s, const char* name) {
        std::array<float, 4> v{-1, -1, -1, -1};
        glGetUniformfv(s.program(), glGetUniformLocation(s.program(), name), v.data());
        return v;
    }
    // This reads the current generic attribute value set by glVertexAttrib, not an array.
    // Components that were never given read back as 0, 0, 0, 1.
    static std::array<float, 4> attribute(const Shader& s, const char* name) {
        std::array<float, 4> v{-1, -1, -1, -1};
        glGetVertexAttribfv(glGetAttribLocation(s.program(), name), GL_CURRENT_VERTEX_ATTRIB, v.data());
        return v;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(ShaderTest, TheFirstBindBuildsTheProgramAndMakesItCurrent) {
    Shader* s = shader("s");
    EXPECT_FALSE(s->valid());
    s->bind();
    // The tests rely on log() giving only what was said since the previous call, which is why the
    // later empty and zero counts prove that nothing new was logged.
    const std::string said = log();
    ASSERT_TRUE(s->valid()) << said;
    EXPECT_NE(said.find("Loading plain.vert\nLoading plain.frag\n"), std::string::npos) << said;
    EXPECT_NE(said.find("@dev Detected 'tangent' variable at "), std::string::npos);
    EXPECT_TRUE(s->tangent());
    EXPECT_EQ(Shader::s_current, s);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(s->program()));
    s->unbind();
    EXPECT_EQ(Shader::s_current, nullptr);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    // Binding again must not reload the files, because the program is built only once.
    s->bind();
    EXPECT_EQ(count(log(), "Loading"), 0u) << "built once";
}

TEST_F(ShaderTest, AProgramWithoutATangentDoesNotAskForOne) {
    writeText("flat.vert", "void main() { gl_Position = ftransform(); }\n");
    writeText("flat.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
    Shader* s = shader("flat", "flat.vert", "flat.frag");
    s->bind();
    ASSERT_TRUE(s->valid()) << log();
    EXPECT_FALSE(s->tangent());
    // A program without a tangent attribute has no variable of that name at all.
    EXPECT_EQ(s->getVar("tangent"), nullptr);
}

TEST_F(ShaderTest, FailedBuildsSayWhyAndAreNeverTriedAgain) {
    writeText("empty.frag", "");
    writeText("broken.vert", "void main() { gl_Position = nonsense; }\n");
    // There is one case for each way a build can fail. The last case feeds a vertex file in as the
    // fragment source, so the compile error is reported for the fragment stage.
    const struct {
        const char* vert;
        const char* frag;
        const char* message;
    } cases[] = {
        {"missing.vert", "plain.frag", "@err Error: Failed to load shader 'missing.vert': there is no such file\n"},
        {"plain.vert", "empty.frag", "@err Error: Failed to load shader 'empty.frag': the file is empty\n"},
        {"broken.vert", "plain.frag", "@err Error: Failed to compile vertex shader\n@dev Vertex shader: "},
        {"plain.vert", "broken.vert", "@err Error: Failed to compile fragment shader\n@dev Fragment shader: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vert) + " " + c.frag);
        // Each case takes its own name, bad0, bad1 and so on, so it starts from its own shader
        // resource.
        Shader* s = shader(("bad" + std::to_string(n++)).c_str(), c.vert, c.frag);
        s->bind();
        const std::string said = log();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_FALSE(s->valid());
        // A failed bind leaves no shader current, either in Shader or in the GL.
        EXPECT_EQ(Shader::s_current, nullptr);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
        s->bind();
        // Binding a second time produces no log at all, so the failed build is not retried.
        EXPECT_EQ(log(), "") << "no second attempt";
    }
}

TEST_F(ShaderTest, ListedTexturesTakeOneUnitEachAndTheirSamplersPointThere) {
    qen::Texture* colour = solid("c");
    qen::Texture* bumps = solid("b");
    qen::Texture* spare = solid("x");
    // Loaded beforehand: a texture's first load uploads it on whichever unit is active.
    for (qen::Texture* t : {colour, bumps, spare}) uploaded(t);
    Shader* s = shader("s", "plain.vert", "plain.frag",
                       "(colourmap, qen(textures)(c)), (bumpmap, qen(textures)(b)), (unused, qen(textures)(x))");
    // The object's own order decides the units.
    std::vector<std::string> order;
    // The units follow the order of the object's attribute keys, not the order written in the
    // script. The object's keys are read back here to learn which name should land on which unit.
    const OID listed = s->getID().Get(qen::ix::textures);
    for (const OID& key : qen::attributeKeys(listed)) {
        char name[32];
        order.push_back(key.ToString(name, sizeof name));
    }
    s->bind();
    ASSERT_TRUE(s->valid()) << log();
    const std::map<std::string, qen::Texture*> textures = {{"colourmap", colour}, {"bumpmap", bumps}, {"unused", spare}};
    // Unit i must hold the texture named order[i] and have texturing on. The sampler with that
    // name must read i.
    for (int unit = 0; unit < static_cast<int>(order.size()); ++unit) {
        SCOPED_TRACE(order[unit]);
        EXPECT_EQ(boundOn(unit), static_cast<GLint>(textures.at(order[unit])->id()));
        EXPECT_TRUE(texturingOn(unit));
        // The fragment program declares no "unused" uniform, so there is no sampler to check for
        // it. Its texture is still bound on its own unit.
        if (order[unit] != "unused") {
            EXPECT_EQ(uniform(*s, order[unit].c_str()), unit);
        }
    }
    s->unbind();
    // After unbind, texturing is off on all three units again.
    for (int unit = 0; unit < 3; ++unit) EXPECT_FALSE(texturingOn(unit)) << unit;
}

TEST_F(ShaderTest, VariablesReachUniformsAndAttributesAndAreLookedUpOnce) {
    Shader* s = shader("s");
    s->bind();
    ASSERT_TRUE(s->valid());
    // This drains the build messages so that only the variable lookups are counted below.
    log();
    s->setVariable("scale", 0.5f);
    s->setVariable("tint", 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(uniformFloats(*s, "scale")[0], 0.5f);
    EXPECT_EQ(uniformFloats(*s, "tint"), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    s->setVariable("scale", 2.0f);
    EXPECT_EQ(uniformFloats(*s, "scale")[0], 2.0f);
    // Setting "scale" twice logs its location only once, so the second set reused the kept
    // location.
    EXPECT_EQ(count(log(), "@dbg Uniform Variable 'scale' at "), 1u) << "the location is kept";

    s->setVariable("weight", 3.0f);
    EXPECT_EQ(attribute(*s, "weight"), (std::array<float, 4>{3, 0, 0, 1}));
    s->setVariable("tangent", qen::Vector3D(1, 2, 3));
    // A Vector3D fills x, y and z, and the GL supplies w = 1.
    EXPECT_EQ(attribute(*s, "tangent"), (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_NE(log().find("@dbg Varying Variable 'weight' at "), std::string::npos);

    s->setVariable("weight", 7);
    // Attributes take no integers: the call only warns, and the earlier value of 3 stays.
    EXPECT_EQ(log(), "@war Cant have integer Attribute variables.\n");
    EXPECT_EQ(attribute(*s, "weight")[0], 3);

    // A name the program lacks gives no variable and a location of -1. Setting it then does
    // nothing, without even a message.
    EXPECT_EQ(s->getVar("nothing"), nullptr);
    EXPECT_EQ(s->addVariable("nothing"), -1);
    s->setVariable("nothing", 1.0f);
    EXPECT_EQ(log(), "");
}

TEST_F(ShaderTest, AttributeArraysFollowTheirNames) {
    Shader* s = shader("s");
    s->bind();
    ASSERT_TRUE(s->valid());
    const float weights[] = {1, 2, 3};
    const GLint at = glGetAttribLocation(s->program(), "weight");
    // The pointer read back must be the client array itself, set on the location the GL gives for
    // "weight".
    s->attribPointer("weight", 1, GL_FLOAT, GL_FALSE, 0, weights);
    s->enableAttribArray("weight");
    GLint enabled = 0;
    glGetVertexAttribiv(at, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(at, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, weights);
    s->disableAttribArray("weight");
    glGetVertexAttribiv(at, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
}

TEST_F(ShaderTest, SwitchedOffNothingIsBuiltOrBound) {
    Shader* s = shader("s");
    // The script switches shaders off through the enabled entry, which Shader::enabled() then
    // reports.
    run("qen(shader)(enabled) = false;");
    EXPECT_FALSE(Shader::enabled());
    s->bind();
    EXPECT_FALSE(s->valid());
    EXPECT_EQ(Shader::s_current, nullptr);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    // With shaders off, load() fails without a message and nothing is built, bound or made
    // current.
    EXPECT_FALSE(s->load());
    EXPECT_EQ(log(), "");
    // Switched on again, the shader was never tried and builds now.
    Shader::enabled(true);
    s->bind();
    EXPECT_TRUE(s->valid());
    EXPECT_EQ(Shader::s_current, s);
}

TEST_F(ShaderTest, AddTextureListsOnlyNamesTheProgramHas) {
    Shader* s = shader("s");
    qen::Texture* t = solid("t");
    s->addTexture("bumpmap", t);
    // Before the build there is nothing to list, so the entry stays Null.
    EXPECT_EQ(s->getID().Get(qen::ix::textures).Get(OID("bumpmap")), tulve::Null) << "not built yet";
    s->bind();
    s->addTexture("bumpmap", t);
    // Only names the built program has get listed, so "nosuch" is dropped.
    s->addTexture("nosuch", t);
    const OID listed = s->getID().Get(qen::ix::textures);
    EXPECT_EQ(listed.Get(OID("bumpmap")), t->getID());
    EXPECT_EQ(listed.Get(OID("nosuch")), tulve::Null);
}

TEST_F(ShaderTest, ReadFileGivesTheWholeTextOrNothing) {
    writeText("some.txt", "line one\nline two\n");
    writeText("none.txt", "");
    const auto text = Shader::readFile("some.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "line one\nline two\n");
    // An empty file, a missing file and a null name all give nullptr, never an empty string.
    EXPECT_EQ(Shader::readFile("none.txt"), nullptr);
    EXPECT_EQ(Shader::readFile("absent.txt"), nullptr);
    EXPECT_EQ(Shader::readFile(nullptr), nullptr);
}

} // namespace
