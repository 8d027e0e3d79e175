// Models loaded from files the tests write: a fresh database with the resource registry and
// the material and model places, run inside a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/bone.h"
#include "src/model/boneanimation.h"
#include "src/model/mesh.h"
#include "src/model/model.h"
#include "src/render/material.h"
#include "src/world/resource.h"
#include "support/database_fixture.h"
#include "support/ms3d_writer.h"
#include "support/scratch_folder.h"

namespace modeltest {

using testsupport::Ms3dWriter;
using tulve::OID;

class ModelTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_scratch.emplace("model_test");
        std::filesystem::create_directories(m_scratch->path() / "models");
        qen::createIndices();
        qen::Resource::initialise();
        qen::Material::initialise();
        qen::Model::initialise();
        qen::cout.str("");
    }

    void TearDown() override {
        qen::Resource::finalise();
        m_scratch.reset();
        qen::cout.str("");
        DatabaseTest::TearDown();
    }

    // The model QEN.models.m with its filename set by a script, as a game names its models.
    qen::Model* load(const std::string& filename) {
        run(("qen(models)(m) = {(filename, \"" + filename + "\")};").c_str());
        return qen::Resource::get<qen::Model>(OID("m"));
    }
    qen::Model* load(const Ms3dWriter& file, const std::string& filename = "m.ms3d") {
        file.write(filename);
        return load(filename);
    }
    // Sets the filename of the model already made.
    void rename(const std::string& filename) { run(("qen(models)(m)(filename) = \"" + filename + "\";").c_str()); }

    static OID model() { return tulve::QEN.Get(qen::ix::models).Get(OID("m")); }
    // An attribute path below the model object, each step a name.
    static OID at(std::initializer_list<OID> path) {
        OID o = model();
        for (const OID& step : path) o = o.Get(step);
        return o;
    }
    static std::string log() { return qen::cout.str(); }
    static bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

    std::optional<testsupport::ScratchFolder> m_scratch;
};

inline void expectNear(const qen::Vector3D& v, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

} // namespace modeltest
