// The files a model names, found as people have them: as written, in another letter case,
// with a Windows path, or by file name alone beside the model.
#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "src/model/modelfiles.h"
#include "src/render/texture.h"

using modeltest::ModelTest;
using tulve::OID;

namespace {

TEST_F(ModelTest, ATextureIsFoundAsWrittenInAnyCaseOrByItsNameBesideTheModel) {
    // The files are made empty, since only their names matter to the search.
    std::filesystem::create_directories("models/tex");
    for (const char* file : {"models/tex/Skin.PNG", "models/top.tga", "models/Case.tga"}) std::ofstream{file};
    // models/ is the model's folder; a path not found as written, even in another case, falls back
    // to its file name beside the model, so C:\art\TOP.TGA finds models/top.tga, while a .. path
    // that exists keeps its .. in the result.
    const struct {
        const char* written;
        const char* found; // empty: not found
    } cases[] = {
        {"tex/Skin.PNG", "models/tex/Skin.PNG"},
        {"TEX/skin.png", "models/tex/Skin.PNG"},
        {"tex\\\\Skin.PNG", "models/tex/Skin.PNG"},
        {"C:\\art\\TOP.TGA", "models/top.tga"},
        {"C:/art/top.tga", "models/top.tga"},
        {"/nowhere/at/all/case.TGA", "models/Case.tga"},
        {"..\\models\\tex\\SKIN.png", "models/../models/tex/Skin.PNG"},
        {"tex/missing.png", ""},
        {"tex", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qen::findModelFile("models/", c.written), c.found) << c.written;
    }
}

TEST_F(ModelTest, AMissingTextureIsReportedWithTheModelAndKeepsItsWrittenName) {
    const qen::Material* m = qen::Resource::create<qen::Material>(OID("paint"));
    // A texture is made even when no file is found, named by the written path with forward slashes
    // under the model's folder.
    qen::attachTexture(m, "models/", "C:\\art\\gone.tga", "models/car.3ds");
    EXPECT_TRUE(logged("@war Texture 'C:\\art\\gone.tga' of the model 'models/car.3ds' not found: looked for "
                       "models/C:/art/gone.tga in any letter case, and for its file name beside the model\n"))
        << log();
    ASSERT_NE(m->texture(), nullptr);
    EXPECT_STREQ(tulve::tstring(m->texture()->getID().Get(qen::ix::filename)), "models/C:/art/gone.tga");
    qen::cout.str("");
    std::ofstream{"models/gone.tga"};
    // Once gone.tga exists beside the model, a second attach on the same material finds it and
    // renames the texture's file.
    qen::attachTexture(m, "models/", "C:\\art\\gone.tga", "models/car.3ds");
    EXPECT_TRUE(logged("Texture found: models/gone.tga\n")) << log();
    EXPECT_FALSE(logged("@war")) << log();
    EXPECT_STREQ(tulve::tstring(m->texture()->getID().Get(qen::ix::filename)), "models/gone.tga");
}

} // namespace
