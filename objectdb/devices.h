// The database's device objects.
#pragma once

namespace tulve::devices {

void Initialise();
void Finalise();

} // namespace tulve::devices
