// The generator's content, written once per test program into a directory of its own, and a
// fresh database with the model places for loading it through the engine's readers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/model.h"
#include "src/render/material.h"
#include "src/world/resource.h"
#include "support/database_fixture.h"
#include "support/run_program.h"

namespace contenttest {

// Runs the generator into dir; its exit status.
inline int generate(const std::filesystem::path& dir) {
    return testsupport::runProgram(CONTENTGEN_PATH, {dir.string()}).status;
}

inline std::filesystem::path contentDir() {
    static const std::filesystem::path dir = [] {
        const auto d = std::filesystem::temp_directory_path() / ("content_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        EXPECT_EQ(generate(d), 0);
        return d;
    }();
    return dir;
}

class ContentTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_home = std::filesystem::current_path();
        std::filesystem::current_path(contentDir());
        qen::createIndices();
        qen::Resource::initialise();
        qen::Material::initialise();
        qen::Model::initialise();
    }

    void TearDown() override {
        qen::Resource::finalise();
        std::filesystem::current_path(m_home);
        qen::cout.str("");
        DatabaseTest::TearDown();
    }

    // The model QEN.models.<name> loaded from models/<name>.ms3d, as the game's scripts name it.
    qen::Model* load(const std::string& name) {
        run(("qen(models)(" + name + ") = {(filename, \"models/" + name + ".ms3d\")};").c_str());
        return qen::Resource::get<qen::Model>(tulve::OID(name.c_str()));
    }

    std::filesystem::path m_home;
};

} // namespace contenttest
