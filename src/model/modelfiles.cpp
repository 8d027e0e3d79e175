/*
 * Resolves a file name written inside a model file to a file on disk, and gives materials their
 * texture objects. findModelFile turns backslashes into slashes (a doubled backslash counts as
 * one). It then tries the path as written, then the same path with every part matched in any
 * letter case, then the bare file name beside the model. attachTexture uses it, and falls back to
 * the written path with a warning.
 */
#include "modelfiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/render/material.h"
#include "src/render/texture.h"

namespace fs = std::filesystem;

namespace qen {

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_regular_file(path, error);
}

bool sameCaseless(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The entry of folder whose name is name in some letter case; empty when there is none.
fs::path caseless(const fs::path& folder, const std::string& name) {
    // A directory listing never holds "." or "..", so these are passed through rather than
    // searched for.
    if (name == "." || name == "..") return folder / name;
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    // An empty folder means the current one. A listing error ends the loop and gives an empty
    // result. When several entries differ only in case, the first one listed wins.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end; it.increment(error)) {
        if (sameCaseless(it->path().filename().string(), name)) return folder / it->path().filename();
    }
    return {};
}

// Each part of a relative path matched in any letter case; empty when one has no match.
fs::path caselessPath(const fs::path& path) {
    // Example: /art/TOP.tga starts from the root "/" and matches "art", then "TOP.tga", one part
    // at a time.
    fs::path found = path.is_absolute() ? path.root_path() : fs::path();
    for (const fs::path& part : path.relative_path()) {
        found = caseless(found, part.string());
        if (found.empty()) return {};
    }
    return found;
}

std::string slashes(const std::string& written) {
    std::string path;
    for (size_t i = 0; i < written.size(); ++i) {
        // Example: C:\\art\\top.tga becomes C:/art/top.tga.
        if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == '\\') ++i;
        path.push_back(written[i] == '\\' ? '/' : written[i]);
    }
    return path;
}

// C:/art/top.tga and other paths that name a drive.
bool drivePath(const std::string& path) { return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'; }

} // namespace

std::string findModelFile(const std::string& modelDir, const std::string& written) {
    const std::string name = slashes(written);
    if (name.empty()) return "";
    // modelDir is joined by plain concatenation, so it must end in a slash or be empty.
    const fs::path asWritten = name[0] == '/' ? fs::path(name) : fs::path(modelDir + name);
    // A drive path cannot exist here, so only its file name is tried. Example: C:/art/top.tga is
    // looked for as top.tga beside the model.
    if (!drivePath(name)) {
        if (isFile(asWritten)) return asWritten.string();
        const fs::path found = caselessPath(asWritten);
        if (!found.empty() && isFile(found)) return found.string();
    }
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string file = name.substr(name.find_last_of('/') + 1);
    const fs::path beside = caselessPath(fs::path(modelDir + file));
    return !beside.empty() && isFile(beside) ? beside.string() : "";
}

void attachTexture(const Material* material, const std::string& modelDir, const std::string& written,
                   const std::string& model) {
    std::string path = findModelFile(modelDir, written);
    if (path.empty()) {
        // The texture still gets a path, the written one made relative to the model.
        path = modelDir + slashes(written);
        cout << WARN << "Texture '" << written << "' of the model '" << model << "' not found: looked for " << path
             << " in any letter case, and for its file name beside the model\n";
    } else {
        cout << "Texture found: " << path << "\n";
    }
    Texture* texture = Resource::create<Texture>();
    texture->getID().Set(ix::filename, tulve::tstring::verbatim(path.c_str()).oid());
    material->texture(texture);
}

} // namespace qen
