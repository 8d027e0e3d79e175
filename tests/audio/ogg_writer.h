// Writes an Ogg Vorbis file of a sine tone with libvorbisenc, so that the music tests need
// no sample files.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace audiotest {

inline void writePages(std::FILE* out, ogg_stream_state& stream, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
    }
}

// A tone of the given frequency, loud, in every channel.
inline bool writeOgg(const std::string& path, int channels, int rate, double seconds, double frequency = 440) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    const bool ok = vorbis_encode_init_vbr(&info, channels, rate, 0.4f) == 0;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    if (ok) {
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 1);
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &code);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &code);
        writePages(out, stream, true);
        const long frames = std::lround(seconds * rate);
        const long step = 1024;
        for (long done = 0;; done += step) {
            const long n = std::max(0L, std::min(step, frames - done));
            if (n > 0) {
                float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                for (long i = 0; i < n; ++i) {
                    const float v = 0.7f * static_cast<float>(std::sin(2 * M_PI * frequency * (done + i) / rate));
                    for (int c = 0; c < channels; ++c) buffer[c][i] = v;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n)); // none marks the end of the stream
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                    ogg_stream_packetin(&stream, &packet);
                    writePages(out, stream, false);
                }
            }
            if (n == 0) break;
        }
        writePages(out, stream, true);
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    std::fclose(out);
    return ok;
}

} // namespace audiotest
