// contentgen OUTDIR: writes the game's models, textures, sounds and music under OUTDIR,
// the same bytes every run.
#include <filesystem>
#include <iostream>
#include <string>

#include "gear.h"
#include "music.h"
#include "player.h"
#include "sounds.h"
#include "textures.h"

int main(int argc, char** argv) {
    // Wrong usage exits with 2, and a failed write exits with 1.
    if (argc != 2) {
        std::cerr << "usage: contentgen OUTDIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Two entries share the "models" folder. create_directories succeeds when the folder is
    // already there.
    const struct {
        const char* folder;
        bool (*write)(const std::string&);
    } kinds[] = {
        {"models", contentgen::writePlayer}, {"models", contentgen::writeGears},
        {"textures", contentgen::writeTextures}, {"sounds", contentgen::writeSounds},
        {"music", contentgen::writeMusic},
    };
    bool ok = true;
    for (const auto& kind : kinds) {
        const std::filesystem::path dir = out / kind.folder;
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        // When the folder cannot be made, the writer is not called. The loop still goes on to the
        // later kinds, so one failure does not stop the rest.
        if (error || !kind.write(dir.string())) {
            std::cerr << "contentgen: cannot write the " << kind.folder << " in " << dir.string() << "\n";
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
