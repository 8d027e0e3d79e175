// The body of the model fuzz targets: every input is written as the file MODEL_FUZZ_INPUT,
// whose name picks the loader, and loaded as a model on a fresh database. A target defines
// MODEL_FUZZ_INPUT and includes this once.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "objectdb/tulve.h"
#include "sandbox.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/model.h"
#include "src/render/material.h"
#include "src/world/resource.h"

namespace {

char workDirectory[] = "/tmp/model_fuzz.XXXXXX";
const char* const INPUT = MODEL_FUZZ_INPUT;

void removeWorkDirectory() {
    std::remove(INPUT);
    rmdir(workDirectory);
}

} // namespace

// The model file is written into a directory of the run's own, so corpus and artifact paths
// given to the fuzzer must be absolute.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::enterSandbox(workDirectory, removeWorkDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(INPUT, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    tulve::Initialise();
    qen::createIndices();
    qen::Resource::initialise();
    qen::Material::initialise();
    qen::Model::initialise();
    {
        tulve::Parser parser;
        parser << (std::string("qen(models)(m) = {(filename, \"") + INPUT + "\")};").c_str();
    }
    qen::Resource::get<qen::Model>(tulve::OID("m"));
    qen::Resource::finalise();
    tulve::Finalise();
    qen::cout.str("");
    return 0;
}
