// Writes an Ogg Vorbis file with libvorbisenc from a function of the frame number, the same
// sample in every channel. The content generator writes its music with it, and the audio
// tests write their tones.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace contentgen {

inline void writePages(std::FILE* out, ogg_stream_state& stream, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
    }
}

// Feeds frames samples to the encoder a block at a time, then the end of the stream, writing
// the pages as they fill.
inline void encode(std::FILE* out, vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
                   int channels, long frames, const std::function<float(long)>& sample) {
    const long step = 1024;
    for (long done = 0;; done += step) {
        const long n = std::max(0L, std::min(step, frames - done));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const float v = sample(done + i);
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
}

// The stream's serial number is fixed, so the same samples give the same bytes. Appending a
// stream of another serial number to a file makes it a chain of links.
inline bool writeOgg(const std::string& path, int channels, int rate, long frames,
                     const std::function<float(long)>& sample, bool append = false, int serial = 1) {
    std::FILE* out = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!out) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    const bool ok = vorbis_encode_init_vbr(&info, channels, rate, 0.4f) == 0;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (ok) {
        vorbis_dsp_state dsp;
        vorbis_block block;
        ogg_stream_state stream;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &code);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &code);
        writePages(out, stream, true);
        encode(out, dsp, block, stream, channels, frames, sample);
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    const bool written = std::fclose(out) == 0;
    return ok && written;
}

} // namespace contentgen
