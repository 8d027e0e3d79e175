/*
 * Defines one OID per name in GAME_NAMES, and createIndices interns each one from its own
 * spelling.
 */
#include "names.h"

namespace game {

namespace ix {

#define GAME_DEFINE_NAME(name) tulve::OID name;
GAME_NAMES(GAME_DEFINE_NAME)
#undef GAME_DEFINE_NAME

} // namespace ix

void createIndices() {
#define GAME_INTERN_NAME(name) ix::name = tulve::OID(#name);
    GAME_NAMES(GAME_INTERN_NAME)
#undef GAME_INTERN_NAME
}

} // namespace game
