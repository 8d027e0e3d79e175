// One network message as it goes on the wire: a 16-bit type, a 16-bit total length (header
// included) and items back to back, all little-endian. Reads never pass the write position,
// which for a received message is the length that arrived.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

class Message {
public:
    static constexpr int BUFFER_SIZE = 1016;
    static constexpr int MAX_LENGTH = BUFFER_SIZE - 1;
    static constexpr int HEADER_SIZE = 4;

    explicit Message(int type = 0);
    // A message from received bytes (header included); false when they are not one whole message.
    bool assign(const unsigned char* bytes, int size);

    int type() const { return word(0); }
    // The length the header announces.
    int announced() const { return word(2); }
    int length() const { return m_write; }
    const unsigned char* data() const { return m_data; }
    // Stores the write position in the length field, ready to go out.
    void seal();

    // Appending: an item that would take the message past MAX_LENGTH is left out, and the message
    // remembers that something was.
    Message& operator<<(int value);
    Message& operator<<(float value);
    Message& operator<<(bool value);
    Message& operator<<(const char* text);
    bool overflowed() const { return m_overflowed; }

    // Reading: an item that extends past the end reads as 0, false or empty text; a text ends at
    // its 0 byte or at the end, whichever comes first.
    Message& operator>>(int& value);
    Message& operator>>(float& value);
    Message& operator>>(bool& value);
    Message& operator>>(std::string& text);

    static int word(const unsigned char* bytes) { return bytes[0] | bytes[1] << 8; }

private:
    int word(int at) const { return word(m_data + at); }
    void setWord(int at, int value);
    bool room(int size);
    void put(const void* bytes, int size);
    bool take(void* bytes, int size);

    unsigned char m_data[BUFFER_SIZE] = {};
    int m_write = HEADER_SIZE;
    int m_read = HEADER_SIZE;
    bool m_overflowed = false;
};

} // namespace qen
