// The key-frame tracks of one bone in one animation set: position, scale and rotation keys,
// each track kept in the order the keys were added (increasing frame, as loaders add them).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/index.h"
#include "src/world/quaternion.h"
#include "src/world/resource.h"
#include "src/world/vector3d.h"

namespace qen {

// Frames are key-frame numbers, not seconds.
struct KeyFramePos {
    int32_t frame;
    Vector3D value;
};
struct KeyFrameScale {
    int32_t frame;
    Vector3D value;
};
struct KeyFrameRot {
    int32_t frame;
    Quaternion rotation;
};

class BoneAnimation : public Resource {
public:
    using Resource::Resource;

    static tulve::OID location() { return ix::resources; }

    // Room for the keys a loader is about to add, so they are not moved as they come.
    void reserve(size_t positions, size_t rotations) {
        m_positions.reserve(m_positions.size() + positions);
        m_rotations.reserve(m_rotations.size() + rotations);
    }
    void addKeyPos(int frame, const Vector3D& v) { m_positions.push_back({frame, v}); }
    void addKeyScale(int frame, const Vector3D& v) { m_scales.push_back({frame, v}); }
    void addKeyRot(int frame, const Quaternion& q) { m_rotations.push_back({frame, q}); }

    // The key in effect at frame f and the key that follows it; none for an empty track.
    // Before the first key both give the first, beyond the last both give the last.
    const KeyFramePos* lastKeyP(float f) const { return lastKey(m_positions, f); }
    const KeyFrameScale* lastKeyS(float f) const { return lastKey(m_scales, f); }
    const KeyFrameRot* lastKeyR(float f) const { return lastKey(m_rotations, f); }
    const KeyFramePos* nextKeyP(float f) const { return nextKey(m_positions, f); }
    const KeyFrameScale* nextKeyS(float f) const { return nextKey(m_scales, f); }
    const KeyFrameRot* nextKeyR(float f) const { return nextKey(m_rotations, f); }

    const std::vector<KeyFramePos>& positions() const { return m_positions; }
    const std::vector<KeyFrameScale>& scales() const { return m_scales; }
    const std::vector<KeyFrameRot>& rotations() const { return m_rotations; }

private:
    // Index of the first key whose frame is greater than f; the track's size when none is.
    template <typename Key>
    static size_t firstAfter(const std::vector<Key>& keys, float f) {
        size_t i = 0;
        while (i < keys.size() && static_cast<float>(keys[i].frame) <= f) ++i;
        return i;
    }
    template <typename Key>
    static const Key* lastKey(const std::vector<Key>& keys, float f) {
        if (keys.empty()) return nullptr;
        if (f <= static_cast<float>(keys[0].frame)) return &keys[0];
        return &keys[firstAfter(keys, f) - 1];
    }
    template <typename Key>
    static const Key* nextKey(const std::vector<Key>& keys, float f) {
        if (keys.empty()) return nullptr;
        const size_t after = firstAfter(keys, f);
        return &keys[after == keys.size() ? after - 1 : after];
    }

    std::vector<KeyFramePos> m_positions;
    std::vector<KeyFrameScale> m_scales;
    std::vector<KeyFrameRot> m_rotations;
};

} // namespace qen
