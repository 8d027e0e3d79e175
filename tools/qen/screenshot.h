// The picture in the game's window, written as a PNG file.
#pragma once

#include <string>

namespace host {

// Writes the last frame shown; false with a message in error when there is no window or the file fails.
bool writeScreenshot(const std::string& path, std::string& error);

} // namespace host
