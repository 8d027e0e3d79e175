// What the game keeps for its player between runs, in the user's configuration folder
// ($XDG_CONFIG_HOME/gears, or ~/.config/gears): the settings (music and sound volume, full
// screen) in settings.tvs and each level's best time and fewest deaths in records.tvs, both
// script files the game writes whole and runs at start. A controls.tvs there, which the game
// only reads, changes the controls the data folder gives.
#pragma once

#include <string>

namespace game {

class Profile {
public:
    // The folder; empty when neither XDG_CONFIG_HOME nor HOME says where it is.
    static std::string folder();
    // The path of a file in the folder; empty when there is no folder.
    static std::string file(const char* name);
    // Runs the settings and records kept there, over the defaults the data folder gave.
    static void load();

    struct Record {
        bool kept = false; // the level was finished once at least
        float time = 0;
        int deaths = 0;
    };
    static Record record(int level);
    // Keeps a finished run's time and deaths where they beat the record; what was kept before.
    static Record finished(int level, float time, int deaths);

    // Volumes from 0 to 1.
    static float music();
    static float sound();
    static bool fullScreen();
    static void music(float volume);
    static void sound(float volume);
    static void fullScreen(bool on);
    // Gives the music and the window what the settings say.
    static void apply();
    // Writes the settings to settings.tvs; false when it cannot.
    static bool save();

private:
    static bool saveRecords();
};

} // namespace game
