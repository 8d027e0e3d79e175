/*
 * Builds and reads one wire message in a fixed buffer. The constructor writes the type, the <<
 * operators append items after the 4-byte header, and seal then stores the length. For received
 * bytes, assign copies them and restarts reading after the header, and the >> operators consume
 * items in the order they were written. Each append and each read is all-or-nothing per item.
 */
#include "message.h"

#include <bit>
#include <cstring>

namespace qen {

namespace {

// Numbers are copied byte for byte: the wire and every machine we build for are little-endian.
static_assert(std::endian::native == std::endian::little && sizeof(float) == 4);

} // namespace

Message::Message(int type) { setWord(0, type); }

bool Message::assign(const unsigned char* bytes, int size) {
    if (size < HEADER_SIZE || size > MAX_LENGTH) return false;
    std::memcpy(m_data, bytes, static_cast<size_t>(size));
    m_write = size;
    // Reading restarts after the header, while type() and announced() still read the header bytes.
    m_read = HEADER_SIZE;
    return true;
}

// Call this after the last append, since the length counts the header: an int and a float give 4 +
// 4 + 4 = 12.
void Message::seal() { setWord(2, m_write); }

void Message::setWord(int at, int value) {
    m_data[at] = static_cast<unsigned char>(value & 0xff);
    m_data[at + 1] = static_cast<unsigned char>(value >> 8 & 0xff);
}

// The flag stays set, and later items that still fit are appended, so callers check overflowed()
// once at the end.
bool Message::room(int size) {
    if (m_write + size <= MAX_LENGTH) return true;
    m_overflowed = true;
    return false;
}

void Message::put(const void* bytes, int size) {
    if (!room(size)) return;
    std::memcpy(m_data + m_write, bytes, static_cast<size_t>(size));
    m_write += size;
}

Message& Message::operator<<(int value) {
    const int32_t item = value;
    put(&item, sizeof item);
    return *this;
}

Message& Message::operator<<(float value) {
    put(&value, sizeof value);
    return *this;
}

Message& Message::operator<<(bool value) {
    const unsigned char item = value ? 1 : 0;
    put(&item, 1);
    return *this;
}

Message& Message::operator<<(const char* text) {
    put(text, static_cast<int>(std::strlen(text)) + 1);
    return *this;
}

bool Message::take(void* bytes, int size) {
    // A short read moves to the end, so every later read fails too. With m_write 10 and m_read 8,
    // an int needs 12 > 10, so it reads 0 and m_read becomes 10.
    if (m_read + size > m_write) {
        m_read = m_write;
        return false;
    }
    std::memcpy(bytes, m_data + m_read, static_cast<size_t>(size));
    m_read += size;
    return true;
}

Message& Message::operator>>(int& value) {
    int32_t item = 0;
    value = take(&item, sizeof item) ? item : 0;
    return *this;
}

Message& Message::operator>>(float& value) {
    float item = 0;
    value = take(&item, sizeof item) ? item : 0.0f;
    return *this;
}

Message& Message::operator>>(bool& value) {
    unsigned char item = 0;
    value = take(&item, 1) && item != 0;
    return *this;
}

Message& Message::operator>>(std::string& text) {
    const auto* start = m_data + m_read;
    const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, static_cast<size_t>(m_write - m_read)));
    const int size = static_cast<int>((end ? end : m_data + m_write) - start);
    text.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(size));
    // This skips the 0 byte when there is one: "ab\0" at position 4 gives size 2 and leaves m_read
    // at 7.
    m_read += end ? size + 1 : size;
    return *this;
}

} // namespace qen
