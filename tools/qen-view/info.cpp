/*
 * Reports what one model or picture file holds, as text or as a single JSON object, without
 * opening a window. report sets up the object database and the engine's registries for each file
 * and tears them down again after, so main can call it once for each file named. A name that
 * matches a picture format takes the image path, and any other name the model path. Both paths
 * pass their facts through one Writer, which keeps the members in call order and adds the JSON
 * braces only in finish. The loader's messages are read from qen::cout after the load, so clearing
 * it first keeps each file's messages its own.
 */
#include "info.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include "objectdb/tulve.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/model/mesh.h"
#include "src/model/model.h"
#include "src/render/image.h"
#include "src/render/material.h"
#include "src/world/registry.h"
#include "src/world/resource.h"

using tulve::Null;
using tulve::OID;

namespace view {

namespace {

std::string text(const OID& value) {
    // Null gives an empty string, so callers test for emptiness rather than for Null.
    if (value == Null) return "";
    return static_cast<const char*>(tulve::tstring(value));
}

std::string name(const OID& key) {
    // ToString writes the key's text into this stack buffer, and the text is copied into the
    // returned string.
    char buffer[64];
    return key.ToString(buffer, sizeof buffer);
}

// A JSON string, quoted and escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One file's facts, written as text lines or as JSON members.
class Writer {
public:
    // In text mode each field is a "key: value" line. In JSON mode each field is a member, and
    // finish supplies the surrounding braces.
    explicit Writer(bool json) : m_json(json) {}
    // When string is false, JSON mode writes the value bare; this is for numbers, booleans and
    // arrays already in JSON form. Text mode ignores the flag.
    void field(const char* key, const std::string& value, bool string = true) {
        if (m_json) m_out << separator() << quoted(key) << ":" << (string ? quoted(value) : value);
        else m_out << key << ": " << value << "\n";
    }
    // A list of objects: each item is a text line, or a JSON object of the given members.
    void list(const char* key, const std::vector<std::vector<std::pair<std::string, std::string>>>& items) {
        if (!m_json) {
            // Text mode writes the item count, then one indented line per item of key-value pairs.
            // An empty value shows as "-" so that every key still has a word after it.
            m_out << key << ": " << items.size() << "\n";
            for (const auto& item : items) {
                m_out << " ";
                for (const auto& [k, v] : item) m_out << " " << k << " " << (v.empty() ? "-" : v);
                m_out << "\n";
            }
            return;
        }
        m_out << separator() << quoted(key) << ":[";
        for (size_t i = 0; i < items.size(); ++i) {
            m_out << (i ? ",{" : "{");
            for (size_t j = 0; j < items[i].size(); ++j) {
                const auto& [k, v] = items[i][j];
                // A value made only of digits, signs, points and e, such as 12.5 or 1e-05, is
                // written bare, as are true and false. An empty value is quoted, so it reads as
                // "".
                const bool number = !v.empty() && v.find_first_not_of("-0123456789.e") == std::string::npos;
                m_out << (j ? "," : "") << quoted(k) << ":" << (number || v == "true" || v == "false" ? v : quoted(v));
            }
            m_out << "}";
        }
        m_out << "]";
    }
    // JSON mode closes the object and ends the line, so each file becomes one line; text mode
    // returns the lines as written.
    std::string finish() { return m_json ? "{" + m_out.str() + "}\n" : m_out.str(); }

private:
    // Only the first member gets no comma. Field and list share m_first, so their members can
    // interleave within one object.
    std::string separator() { return m_first ? (m_first = false, "") : ","; }
    bool m_json;
    bool m_first = true;
    std::ostringstream m_out;
};

std::string number(double v) {
    // This uses the stream's default format of six significant digits: 0.1 prints as 0.1 and
    // 1234567 as 1.23457e+06. That output still passes the number test in list.
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string vector(const qen::Vector3D& v, bool json) {
    const std::string x = number(v.x), y = number(v.y), z = number(v.z);
    // The JSON form is an array, which the caller writes without quotes.
    return json ? "[" + x + "," + y + "," + z + "]" : x + " " + y + " " + z;
}

// The loader's lines, without the engine's debugging chatter.
std::string messages(const std::string& log) {
    std::istringstream in(log);
    std::string line, kept;
    while (std::getline(in, line)) {
        // Empty lines and lines starting with @dbg or @dev are dropped. rfind from position 0
        // tests only the start of the line.
        if (line.empty() || line.rfind("@dbg", 0) == 0 || line.rfind("@dev", 0) == 0) continue;
        kept += line + "\n";
    }
    return kept;
}

bool reportImage(const std::string& path, const qen::ImageFormat& format, Writer& w) {
    qen::Image image;
    // read returns 0 on success. Messages are taken after the read so they include its log, and
    // the size fields are written only when the read worked. Channels are bits per pixel over 8,
    // so 32 gives 4.
    const bool read = format.read(path.c_str(), image) == 0;
    w.field("file", path);
    w.field("kind", "image");
    w.field("format", format.name);
    w.field("messages", messages(qen::cout.str()));
    w.field("loaded", read ? "true" : "false", false);
    if (!read) return false;
    w.field("width", std::to_string(image.width), false);
    w.field("height", std::to_string(image.height), false);
    w.field("channels", std::to_string(image.bpp / 8), false);
    return true;
}

// The name under which the model's materials list a material object.
std::string materialName(const OID& materials, const OID& material) {
    // The search runs over the model's materials by value. A Null material gives an empty name,
    // and an object not found under any key is reported as an engine material.
    if (material == Null) return "";
    for (const OID& key : qen::attributeKeys(materials)) {
        if (materials.Get(key) == material) return name(key);
    }
    return "(engine material)";
}

bool reportModel(const std::string& path, bool json, Writer& w) {
    const auto start = std::chrono::steady_clock::now();
    // The model is loaded the way the engine loads one: a fresh object carrying the file name is
    // stored under the key m in the models table, and Resource::get builds it from there. The
    // timer covers only the registration and the load.
    const OID named = OID::Create();
    named.Set(qen::ix::filename, tulve::tstring::verbatim(path.c_str()).oid());
    tulve::QEN.Get(qen::ix::models).Set(OID("m"), named);
    qen::Model* model = qen::Resource::get<qen::Model>(OID("m"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = qen::cout.str();
    // A model that exists but records a failure is still described in full below, but the function
    // returns false for it.
    const bool loaded = model && model->failure().empty();
    w.field("file", path);
    w.field("kind", "model");
    w.field("messages", messages(log));
    w.field("loaded", loaded ? "true" : "false", false);
    // When there is no model at all, only the messages and loaded false are written.
    if (!model) return false;
    const OID object = model->getID();
    std::vector<std::vector<std::pair<std::string, std::string>>> meshes, materials, animations;
    for (int i = 0; i < model->meshes(); ++i) {
        const qen::Mesh* mesh = model->mesh(i);
        // A missing mesh counts as zero vertices. Triangles are whole thirds of the vertex count,
        // so 36 vertices give 12.
        const int count = mesh ? mesh->count() : 0;
        meshes.push_back({{"vertices", std::to_string(count)},
                          {"triangles", std::to_string(count / 3)},
                          {"material", mesh ? materialName(object.Get(qen::ix::materials), mesh->getID().Get(qen::ix::material)) : ""}});
    }
    for (const OID& key : qen::attributeKeys(object.Get(qen::ix::materials))) {
        const std::string texture = text(object.Get(qen::ix::materials).Get(key).Get(qen::ix::texture).Get(qen::ix::filename));
        std::error_code error;
        // The texture path is checked as written, relative to the working directory, and the
        // error_code keeps a failed check from throwing. Found stays empty for a material with no
        // texture, which shows as "-" in text or "" in JSON.
        const bool found = !texture.empty() && std::filesystem::is_regular_file(texture, error);
        materials.push_back({{"name", name(key)}, {"texture", texture}, {"found", texture.empty() ? "" : found ? "true" : "false"}});
    }
    for (const OID& key : qen::attributeKeys(object.Get(qen::ix::animations))) {
        const OID a = object.Get(qen::ix::animations).Get(key);
        // Start and end go through number, so the JSON writer treats them as numbers.
        animations.push_back({{"name", name(key)},
                              {"start", number(static_cast<double>(a.Get(qen::ix::start)))},
                              {"end", number(static_cast<double>(a.Get(qen::ix::end)))},
                              {"loop", a.Get(qen::ix::loop).toBool() ? "true" : "false"}});
    }
    w.list("meshes", meshes);
    w.list("materials", materials);
    w.field("joints", std::to_string(model->loader() ? model->loader()->joints() : 0), false);
    w.list("animations", animations);
    w.field("fps", number(static_cast<double>(object.Get(qen::ix::fps))), false);
    qen::Vector3D low, high;
    model->AABB(low, high, false);
    // In JSON the array goes in bare; in text mode the flag makes no difference.
    w.field("min", vector(low, json), !json);
    w.field("max", vector(high, json), !json);
    w.field("load_ms", number(seconds * 1000), false);
    return loaded;
}

} // namespace

bool report(const std::string& path, bool json, std::ostream& out) {
    // The database is initialised before the indices and the registries that use it.
    tulve::Initialise();
    qen::createIndices();
    qen::Resource::initialise();
    qen::Material::initialise();
    qen::Model::initialise();
    // The log is cleared before the load so that this file's messages stand alone, and cleared
    // again after teardown so the next call starts empty.
    qen::cout.str("");
    Writer w(json);
    const qen::ImageFormat* picture = qen::imageFormat(path);
    const bool loaded = picture ? reportImage(path, *picture, w) : reportModel(path, json, w);
    out << w.finish();
    // In text mode a blank line separates one file's report from the next.
    if (!json) out << "\n";
    qen::Resource::finalise();
    tulve::Finalise();
    qen::cout.str("");
    return loaded;
}

} // namespace view
