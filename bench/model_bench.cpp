// Loading model files with our loaders, beside the Open Asset Import Library reading the same
// files without post-processing in the same run (a reference only: the engine never links it,
// and without it that side is skipped with a message). The set: the game's generated models and
// a 4 050-triangle wavy grid with two materials, written here as OBJ, DirectX text, 3DS and MS3D.
// Each file loads 20 times on each side, in five runs whose median counts: one run's time is
// easily moved by a busy machine, and a process's first run also pays for its start (the first
// run of the reference on the first file takes several times its later ones).
// `--write` writes the set and prints its paths; `--load SIDE FILE N` loads one file on one
// side, for timing whole processes side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/model.h"
#include "src/render/material.h"
#include "src/world/resource.h"
#include "support/chunk3ds_writer.h"
#include "support/ms3d_writer.h"

#ifdef QEN_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace fs = std::filesystem;

namespace {

const int SIDE = 45; // 45 × 45 quads: 4 050 triangles
const int LOADS = 20;
const int RUNS = 5;

struct Point {
    float x, y, z, u, v;
};

// The grid's (SIDE + 1)² vertices and its quads as corner numbers, the first half of the quads
// in material 0, the rest in material 1.
struct Grid {
    std::vector<Point> points;
    Grid() {
        for (int y = 0; y <= SIDE; ++y)
            for (int x = 0; x <= SIDE; ++x)
                points.push_back({static_cast<float>(x), std::sin(x * 0.3f) * std::cos(y * 0.2f), static_cast<float>(y),
                                  static_cast<float>(x) / SIDE, static_cast<float>(y) / SIDE});
    }
    static int quads() { return SIDE * SIDE; }
    static int material(int quad) { return quad < quads() / 2 ? 0 : 1; }
    static std::array<int, 4> corners(int quad) {
        const int x = quad % SIDE, y = quad / SIDE;
        return {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
    }
    static int at(int x, int y) { return y * (SIDE + 1) + x; }
};

// Items of a DirectX text list: separated by commas, the last one closed by a semicolon.
const char* separator(size_t i, size_t n) { return i + 1 < n ? ",\n" : ";\n"; }

void writeObj(const Grid& g, const std::string& path) {
    std::ostringstream out;
    for (const Point& p : g.points) out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    for (const Point& p : g.points) out << "vt " << p.u << " " << p.v << "\n";
    out << "vn 0 1 0\n";
    for (int q = 0; q < Grid::quads(); ++q) {
        if (q == 0 || Grid::material(q) != Grid::material(q - 1)) out << "usemtl m" << Grid::material(q) << "\n";
        out << "f";
        for (int k : Grid::corners(q)) out << " " << k + 1 << "/" << k + 1 << "/1";
        out << "\n";
    }
    std::ofstream(path) << out.str();
}

void writeX(const Grid& g, const std::string& path) {
    std::ostringstream out;
    const size_t n = g.points.size();
    out << "xof 0303txt 0032\nMesh Grid {\n" << n << ";\n";
    for (size_t i = 0; i < n; ++i) out << g.points[i].x << ";" << g.points[i].y << ";" << g.points[i].z << ";" << separator(i, n);
    out << Grid::quads() << ";\n";
    for (int q = 0; q < Grid::quads(); ++q) {
        const auto c = Grid::corners(q);
        out << "4;" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << ";" << separator(q, Grid::quads());
    }
    out << "MeshNormals {\n1;\n0;1;0;;\n";
    out << Grid::quads() << ";\n";
    for (int q = 0; q < Grid::quads(); ++q) out << "4;0,0,0,0;" << separator(q, Grid::quads());
    out << "}\nMeshTextureCoords {\n" << n << ";\n";
    for (size_t i = 0; i < n; ++i) out << g.points[i].u << ";" << g.points[i].v << ";" << separator(i, n);
    out << "}\nMeshMaterialList {\n2;\n" << Grid::quads() << ";\n";
    for (int q = 0; q < Grid::quads(); ++q) out << Grid::material(q) << separator(q, Grid::quads());
    for (int m = 0; m < 2; ++m) out << "Material m" << m << " {\n1;1;1;1;;\n10;\n0;0;0;;\n0;0;0;;\n}\n";
    out << "}\n}\n";
    std::ofstream(path) << out.str();
}

void write3ds(const Grid& g, const std::string& path) {
    using namespace testsupport::tds;
    std::vector<std::vector<float>> points, uvs;
    for (const Point& p : g.points) {
        points.push_back({p.x, p.y, p.z});
        uvs.push_back({p.u, p.v});
    }
    std::vector<std::vector<uint16_t>> faces;
    for (int q = 0; q < Grid::quads(); ++q) {
        const auto c = Grid::corners(q);
        faces.push_back({static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2])});
        faces.push_back({static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[2]), static_cast<uint16_t>(c[3])});
    }
    const Chunk3ds material{0xAFFF, "", {{0xA000, cstr("m0")}, colour(0xA020, 200, 200, 200)}};
    file3ds({material, object("grid", {vertexList(points), faceList(faces, {faceMaterial("m0")}), texcoordList(uvs)})})
        .write(path);
}

void writeMs3d(const Grid& g, const std::string& path) {
    contentgen::Ms3dWriter file;
    for (const Point& p : g.points) file.vertices.push_back({p.x, p.y, p.z});
    file.groups = {{{}, 0, "m0"}, {{}, 1, "m1"}};
    file.materials = {{"m0"}, {"m1"}};
    for (int q = 0; q < Grid::quads(); ++q) {
        const auto c = Grid::corners(q);
        for (const auto& t : {std::array<int, 3>{c[0], c[1], c[2]}, std::array<int, 3>{c[0], c[2], c[3]}}) {
            contentgen::Ms3dTriangle triangle;
            for (int k = 0; k < 3; ++k) {
                triangle.vertices[k] = static_cast<uint16_t>(t[k]);
                triangle.s[k] = g.points[t[k]].u;
                triangle.t[k] = g.points[t[k]].v;
            }
            file.groups[Grid::material(q)].triangles.push_back(static_cast<uint16_t>(file.triangles.size()));
            file.triangles.push_back(triangle);
        }
    }
    file.write(path);
}

// The set, made once: the grid in every format, then the game's models.
std::vector<std::string> files() {
    const fs::path folder = fs::temp_directory_path() / "qen_model_bench";
    fs::create_directories(folder);
    const Grid grid;
    const std::pair<const char*, void (*)(const Grid&, const std::string&)> writers[] = {
        {"grid.obj", writeObj}, {"grid.x", writeX}, {"grid.3ds", write3ds}, {"grid.ms3d", writeMs3d}};
    std::vector<std::string> set;
    for (const auto& [name, write] : writers) {
        write(grid, (folder / name).string());
        set.push_back((folder / name).string());
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(QEN_BENCH_MODELS, error)) set.push_back(entry.path().string());
    if (error) std::cerr << "model_bench: no generated models in " << QEN_BENCH_MODELS << " (build the game first)\n";
    return set;
}

// Our side: one database where each load is a new model named by its number, made from the
// file's name as a game makes it, up to its meshes being listed.
class OurLoads {
public:
    explicit OurLoads(const std::string& path) {
        tulve::Initialise();
        qen::createIndices();
        qen::Resource::initialise();
        qen::Material::initialise();
        qen::Model::initialise();
        m_path = tulve::tstring::verbatim(path.c_str()).oid();
    }
    ~OurLoads() {
        qen::Resource::finalise();
        tulve::Finalise();
        qen::cout.str("");
    }
    // False when it did not load. What was built is freed again, as the reference frees its
    // scene: the registry lets go of every model, mesh and animation.
    bool next() {
        const tulve::OID name(m_loads++);
        const tulve::OID named = tulve::OID::Create();
        named.Set(qen::ix::filename, m_path);
        tulve::QEN.Get(qen::ix::models).Set(name, named);
        const qen::Model* m = qen::Resource::get<qen::Model>(name);
        const bool loaded = m && m->meshes() > 0;
        qen::Resource::finalise();
        qen::Resource::initialise();
        return loaded;
    }

private:
    tulve::OID m_path;
    int32_t m_loads = 0;
};

void ourLoader(benchmark::State& state, const std::string& path) {
    OurLoads loads(path);
    for (auto _ : state) {
        if (!loads.next()) {
            state.SkipWithError(("did not load: " + qen::cout.str()).c_str());
            break;
        }
    }
}

#ifdef QEN_BENCH_ASSIMP
bool referenceLoad(const std::string& path, std::string& error) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) error = importer.GetErrorString();
    return scene && scene->mNumMeshes > 0;
}

void reference(benchmark::State& state, const std::string& path) {
    std::string error;
    for (auto _ : state) {
        if (!referenceLoad(path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
#endif

void timed(benchmark::internal::Benchmark* b) {
    b->Iterations(LOADS)->Repetitions(RUNS)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

// `--load qen|reference FILE N`: one side loads one file N times, for timing whole processes
// side by side; exit 1 when a load fails.
int loadOnly(const std::string& side, const std::string& path, int times) {
    std::optional<OurLoads> ours;
    if (side == "qen") ours.emplace(path);
    for (int i = 0; i < times; ++i) {
        bool loaded = false;
        std::string error;
        if (ours) loaded = ours->next();
#ifdef QEN_BENCH_ASSIMP
        else if (side == "reference") loaded = referenceLoad(path, error);
#endif
        else error = "no side " + side;
        if (!loaded) {
            std::cerr << "model_bench: " << path << " did not load " << error << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--load") return loadOnly(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 2 && std::string(argv[1]) == "--write") {
        for (const std::string& path : files()) std::cout << path << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
#ifndef QEN_BENCH_ASSIMP
    std::cerr << "model_bench: the Open Asset Import Library is not installed; only our loaders are timed\n";
#endif
    for (const std::string& path : files()) {
        const std::string name = fs::path(path).filename().string();
        timed(benchmark::RegisterBenchmark(("qen/" + name).c_str(), ourLoader, path));
#ifdef QEN_BENCH_ASSIMP
        timed(benchmark::RegisterBenchmark(("reference/" + name).c_str(), reference, path));
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
