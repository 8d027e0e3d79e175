#include "image.h"

#include <new>

#include "src/core/file.h"

namespace qen {

bool Image::allocate(size_t count) {
    pixels.reset(new (std::nothrow) unsigned char[count]);
    return pixels != nullptr;
}

size_t remainingBytes(File& file) {
    const int64_t here = file.position(true);
    const int64_t length = file.length();
    return here < 0 || length < here ? 0 : static_cast<size_t>(length - here);
}

} // namespace qen
