// Little-endian fields of bytes held in memory, read in order. Asking for more than is left
// fails the reader: that read and every one after it gives zeros and empty text, so a loader
// checks once, after a section, rather than at every field.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qen {

class BinaryReader {
public:
    BinaryReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    explicit BinaryReader(const std::vector<unsigned char>& bytes) : BinaryReader(bytes.data(), bytes.size()) {}

    bool failed() const { return m_failed; }
    size_t at() const { return m_at; }
    // Whether n more bytes are there, without failing the reader.
    bool holds(size_t n) const { return !m_failed && m_size - m_at >= n; }
    // Whether n more bytes are there; fails the reader when not.
    bool fits(size_t n) {
        if (holds(n)) return true;
        m_failed = true;
        return false;
    }
    // Moves to a byte of the data, or to its end when at lies beyond.
    void seek(size_t at) { m_at = at < m_size ? at : m_size; }
    void skip(size_t n) { take(n); }
    // The next n bytes, to be read in place later; null, failing the reader, when fewer are left.
    const unsigned char* bytes(size_t n) { return take(n); }

    uint8_t u8() {
        const unsigned char* p = take(1);
        return p ? p[0] : 0;
    }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t u16() {
        const unsigned char* p = take(2);
        return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
    }
    uint32_t u32() {
        const unsigned char* p = take(4);
        return p ? static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) : 0;
    }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Little-endian hosts copy the n floats at once; reading past the end gives n zeros.
    void floats(float* out, int n) {
        if constexpr (std::endian::native == std::endian::little) {
            const unsigned char* p = take(static_cast<size_t>(n) * sizeof(float));
            if (p) std::memcpy(out, p, static_cast<size_t>(n) * sizeof(float));
            else std::fill(out, out + n, 0.0f);
        } else {
            for (int i = 0; i < n; ++i) out[i] = f32();
        }
    }
    // A text field of size bytes into out, which holds size + 1 characters; it ends at its
    // first NUL and is always terminated.
    void text(char* out, size_t size) {
        const unsigned char* p = take(size);
        if (p) std::memcpy(out, p, size);
        out[p ? size : 0] = 0;
    }
    // Text up to and past its NUL, or up to the end of the data, which does not fail the
    // reader; only its first limit - 1 characters are kept (limit is at least 1).
    std::string terminated(size_t limit) {
        const size_t from = m_failed ? m_size : m_at;
        const unsigned char* first = m_data + from;
        const void* nul = from < m_size ? std::memchr(first, 0, m_size - from) : nullptr;
        const size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - first) : m_size - from;
        m_at = nul ? from + length + 1 : m_size;
        return std::string(reinterpret_cast<const char*>(first), length < limit ? length : limit - 1);
    }
    // A 16-bit count of records of at least recordSize bytes each into n; false, failing the
    // reader, when the rest of the data cannot hold them.
    bool count(size_t recordSize, uint16_t& n) {
        n = u16();
        return fits(n * recordSize);
    }

private:
    const unsigned char* take(size_t n) {
        if (!fits(n)) return nullptr;
        const unsigned char* p = m_data + m_at;
        m_at += n;
        return p;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};

} // namespace qen
