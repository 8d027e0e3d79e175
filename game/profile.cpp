/*
 * Reads and writes the game's settings and level records, which live as attributes of the game
 * object's settings and records children. load runs the saved script files over them at start. The
 * setters change only the attributes, and the settings file is written only by save. finished
 * rewrites the records file on every call. Each write truncates the file and replaces it whole,
 * rebuilt from the attributes.
 */
#include "profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "names.h"
#include "objectdb/tulve.h"
#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/world/registry.h"

using tulve::OID;
using tulve::QEN;

namespace game {

namespace {

const char* const SETTINGS = "settings.tvs";
const char* const RECORDS = "records.tvs";

OID settings() { return qen::DB::child(QEN.Get(ix::game), ix::settings); }
OID records() { return qen::DB::child(QEN.Get(ix::game), ix::records); }

// Settings read outside 0..1 are clamped, so a hand-edited 1.5 plays at 1.
float volume(const OID& key) { return std::clamp(static_cast<float>(settings().Get(key)), 0.0f, 1.0f); }

// Writes text to a file of the folder, making the folder first; false when it cannot.
bool write(const char* name, const std::string& text) {
    const std::string path = Profile::file(name);
    if (path.empty()) return false;
    std::error_code error;
    // A failure to make the folder is not checked here; it shows up when the file cannot be
    // written.
    std::filesystem::create_directories(Profile::folder(), error);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    // The stream's state after close covers opening, writing and closing.
    if (out) return true;
    qen::cout << qen::WARN << path << ": cannot be written\n";
    return false;
}

} // namespace

std::string Profile::folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise a set, non-empty HOME
    // gives ~/.config/gears.
    if (config && config[0] == '/') return std::string(config) + "/gears";
    const char* home = std::getenv("HOME");
    if (home && home[0] != 0) return std::string(home) + "/.config/gears";
    return "";
}

std::string Profile::file(const char* name) {
    const std::string dir = folder();
    return dir.empty() ? dir : dir + "/" + name;
}

void Profile::load() {
    // Settings run before records. A file that is missing, or that is not a regular file, is
    // skipped.
    for (const char* name : {SETTINGS, RECORDS}) {
        const std::string path = file(name);
        if (!path.empty() && std::filesystem::is_regular_file(path)) qen::DB::runScript(path.c_str());
    }
}

Profile::Record Profile::record(int level) {
    const OID kept = records().Get(OID(level));
    // A level that was never finished has no entry and gives a Record with kept false.
    if (kept == tulve::Null) return {};
    return {true, static_cast<float>(kept.Get(ix::time)), static_cast<int>(kept.Get(ix::deaths))};
}

Profile::Record Profile::finished(int level, float time, int deaths) {
    const Record before = record(level);
    const OID kept = qen::DB::child(records(), OID(level));
    // Time and deaths are judged separately, so the record can mix two runs. For example, with 40
    // s and 3 deaths kept, a run of 35 s and 5 deaths leaves 35 s and 3.
    if (!before.kept || time < before.time) kept.Set(ix::time, OID(time));
    if (!before.kept || deaths < before.deaths) kept.Set(ix::deaths, OID(deaths));
    saveRecords();
    // The record from before this run is returned, so the caller can tell what was beaten.
    return before;
}

float Profile::music() { return volume(qen::ix::music); }
float Profile::sound() { return volume(qen::ix::sound); }
bool Profile::fullScreen() { return settings().Get(qen::ix::fullscreen).toBool(); }
void Profile::music(float value) { settings().Set(qen::ix::music, OID(std::clamp(value, 0.0f, 1.0f))); }
void Profile::sound(float value) { settings().Set(qen::ix::sound, OID(std::clamp(value, 0.0f, 1.0f))); }
void Profile::fullScreen(bool on) { settings().Set(qen::ix::fullscreen, OID(on)); }

void Profile::apply() {
    QEN.Get(qen::ix::music).Set(qen::ix::volume, OID(music()));
    const OID window = QEN.Get(qen::ix::window);
    // The window is touched only when its full-screen state differs from the setting.
    if (window.Get(qen::ix::fullscreen).toBool() != fullScreen()) window.Set(qen::ix::fullscreen, OID(fullScreen()));
}

bool Profile::save() {
    char text[256];
    // The text is a script that load runs back, setting the same attributes; the volumes keep two
    // decimals.
    std::snprintf(text, sizeof text,
                  "# The game's settings, written by it whenever they change.\n"
                  "qen(game)(settings) = {(music, %.2f), (sound, %.2f), (fullscreen, %s)};\n",
                  music(), sound(), fullScreen() ? "true" : "false");
    return write(SETTINGS, text);
}

bool Profile::saveRecords() {
    std::string text = "# The best time (seconds) and the fewest deaths of each level finished, written by the game.\n"
                       "qen(game)(records) = {";
    // Empty before the first entry and a comma before each later one, so the list has no trailing
    // comma.
    const char* between = "";
    for (const OID& level : qen::attributeKeys(records())) {
        const Record r = record(static_cast<int>(level));
        if (!r.kept) continue;
        char entry[128];
        // Times keep thousandths of a second.
        std::snprintf(entry, sizeof entry, "%s\n    (%d, {(time, %.3f), (deaths, %d)})", between,
                      static_cast<int>(level), r.time, r.deaths);
        text += entry;
        between = ",";
    }
    return write(RECORDS, text + "\n};\n");
}

} // namespace game
