#include "index.h"

#include <string>
#include <string_view>

namespace qen {

namespace ix {

#define QEN_DEFINE_NAME(name) tulve::OID name;
QEN_NAMES(QEN_DEFINE_NAME)
#undef QEN_DEFINE_NAME

} // namespace ix

namespace {

// The script's name of an entry: its C++ name without a trailing underscore.
tulve::OID intern(std::string_view text) {
    if (text.ends_with('_')) text.remove_suffix(1);
    return tulve::OID(std::string(text).c_str());
}

} // namespace

void createIndices() {
#define QEN_INTERN_NAME(name) ix::name = intern(#name);
    QEN_NAMES(QEN_INTERN_NAME)
#undef QEN_INTERN_NAME
}

} // namespace qen
