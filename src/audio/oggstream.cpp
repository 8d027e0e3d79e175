/*
 * Wraps vorbisfile decoding into a fixed area for the music streamer. open takes over a file and
 * resets the state, decode fills the area in one link's format, and consume empties it for the
 * next call. When a chained stream changes rate or channels partway through an area, decode stops
 * and keeps the new link's first bytes as m_carry after the area's m_size bytes. consume then
 * moves those bytes to the front and adopts their format.
 */
#include "oggstream.h"

#include <cstring>

#include "src/core/log.h"

namespace qen {

namespace {

const int LITTLE_ENDIAN_WORDS = 0, SIXTEEN_BIT = 2, SIGNED = 1;

} // namespace

bool OggStream::open(std::FILE* file) {
    close();
    // ov_open leaves the file with the caller when it fails, so it is closed here.
    if (ov_open(file, &m_file, nullptr, 0) < 0) {
        std::fclose(file);
        return false;
    }
    m_open = true;
    // Opening a chain whose first link is short can leave the decoder at the second link.
    if (ov_pcm_tell(&m_file) != 0) ov_pcm_seek(&m_file, 0);
    m_size = m_carry = 0;
    m_end = false;
    m_decoded = false;
    m_section = 0;
    // The first link's format belongs to the area until decode meets a link of another format.
    formatOf(0, m_rate, m_format);
    return true;
}

// Clearing the decoder also closes the file.
void OggStream::close() {
    if (!m_open) return;
    ov_clear(&m_file);
    m_open = false;
}

// The sample rate and OpenAL format of one link of the stream.
void OggStream::formatOf(int section, int& rate, ALenum& format) {
    const vorbis_info* info = ov_info(&m_file, section);
    rate = info ? static_cast<int>(info->rate) : m_rate;
    format = info && info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

void OggStream::decode(bool loop) {
    // While carried bytes wait, decoding pauses, since the next read would write over them at
    // m_area + m_size.
    while (m_open && !m_end && m_carry == 0 && m_size < AREA_SIZE) {
        int section = 0;
        const long read = ov_read(&m_file, m_area + m_size, AREA_SIZE - m_size, LITTLE_ENDIAN_WORDS, SIXTEEN_BIT,
                                  SIGNED, &section);
        if (read < 0) {
            cout << ERR << "OGG Stream error\n";
            // An error ends the stream only when the area is empty, so bytes already decoded are
            // still handed out.
            m_end = m_size == 0;
            return;
        }
        if (read == 0) {
            m_end = !m_decoded || !rewind(loop); // a stream without audio would rewind for ever
            continue;
        }
        m_decoded = true;
        if (section != m_section) {
            m_section = section;
            int rate = 0;
            ALenum format = 0;
            formatOf(section, rate, format);
            // For example, with 20000 stereo bytes in the area and then a mono link, the mono read
            // stays in place as m_carry and the area ends at byte 20000.
            if (m_size > 0 && (rate != m_rate || format != m_format)) {
                m_nextRate = rate;
                m_nextFormat = format;
                m_carry = static_cast<int>(read);
                return;
            }
            // The area is empty or the new link matches, so the area takes the new link's format.
            m_rate = rate;
            m_format = format;
        }
        m_size += static_cast<int>(read);
    }
}

bool OggStream::rewind(bool loop) {
    if (!loop) return false;
    cout << "End of music file.\n";
    m_decoded = false;
    // m_decoded is cleared so that a stream yielding nothing after the seek ends instead of
    // rewinding again.
    return ov_pcm_seek(&m_file, 0) == 0;
}

void OggStream::consume() {
    // The carried bytes lie just after the m_size consumed ones; memmove handles the overlap when
    // m_carry exceeds m_size.
    std::memmove(m_area, m_area + m_size, static_cast<size_t>(m_carry));
    m_size = m_carry;
    if (m_carry > 0) {
        m_format = m_nextFormat;
        m_rate = m_nextRate;
    }
    m_carry = 0;
}

} // namespace qen
