// What the sound libraries print by themselves. Without a sound card OpenAL Soft and ALSA write
// lines of their own to standard error before the engine can say anything; the engine reports a
// missing device on its message stream instead.
#pragma once

namespace qen::platform {

// Silences ALSA's error lines and OpenAL Soft's log, unless ALSOFT_LOGLEVEL is set. Call before
// the sound device is opened.
void quietSoundLibraries();

} // namespace qen::platform
