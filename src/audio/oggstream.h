// An Ogg Vorbis stream decoded into 16-bit signed little-endian samples, one area at a time.
// The links of a chained stream may differ in rate and channels, and an area holds one
// format: the bytes of a link of another format wait after the area's until it is taken.
#pragma once

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace qen {

class OggStream {
public:
    static const int AREA_SIZE = 32768;

    OggStream() = default;
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;
    ~OggStream() { close(); }

    // Takes file over, closing it with the stream or at once when it holds no Ogg Vorbis
    // stream; false then.
    bool open(std::FILE* file);
    void close();
    bool isOpen() const { return m_open; }

    // Decodes into the area until it is full, the stream ends or a link of another format
    // begins. At the end, a looping stream goes on from its start.
    void decode(bool loop);
    // The area's decoded bytes, at rate() and format().
    const char* data() const { return m_area; }
    int size() const { return m_size; }
    int rate() const { return m_rate; }
    ALenum format() const { return m_format; }
    // The stream ended and does not loop, or cannot go on.
    bool ended() const { return m_end; }
    // Empties the area; the bytes of the next link that waited take its place.
    void consume();

private:
    void formatOf(int section, int& rate, ALenum& format);
    bool rewind(bool loop);

    OggVorbis_File m_file{};
    bool m_open = false;
    // The area holds m_size bytes at m_format and m_rate, then m_carry bytes of the next
    // link at m_nextFormat and m_nextRate.
    char m_area[AREA_SIZE] = {};
    int m_size = 0;
    int m_carry = 0;
    int m_rate = 0;
    ALenum m_format = AL_FORMAT_STEREO16;
    int m_nextRate = 0;
    ALenum m_nextFormat = AL_FORMAT_STEREO16;
    int m_section = 0;
    bool m_end = false;
    // Audio was decoded since the stream was opened or rewound.
    bool m_decoded = false;
};

} // namespace qen
