// The body of the model fuzz targets: every input is written as the file FUZZ_INPUT, whose
// name picks the loader, and loaded as a model on a fresh database. A target defines
// FUZZ_INPUT and includes this once.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "input_file.h"
#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/model.h"
#include "src/render/material.h"
#include "src/world/resource.h"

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
