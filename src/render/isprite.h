// A sprite placed in a scene (section "sprites"): one frame of a sheet on a flat rectangle,
// either standing in the world or laid on the screen in pixels of the viewport, measured
// from its top left corner. The frame can step on at a number of frames a second.
#pragma once

#include <cstdint>

#include "src/core/index.h"
#include "src/world/instance.h"

namespace qen {

class Sprite;

class ISprite : public Instance {
public:
    // A new sprite is placed in the world unless its object says otherwise.
    explicit ISprite(const tulve::OID& object);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // One quad, without lighting and without writing depth, in whatever blending is in effect.
    void draw() override;
    bool blended() const override { return true; }
    // Steps the frame on by the game time that passed since the last step.
    void update() override;

    // A screen sprite without a size takes its texture's pixel size.
    void changeWorld();
    // The frame rectangle is worked out again before the next draw.
    void changed() { m_changed = 1; }
    // Lays the sprite on the screen at (x, y) pixels; a size of 0 takes the texture's.
    void make2D(Sprite* sheet, float x, float y, float w, float h);

    // The sheet drawn: the sprite attribute, else the default sheet; none when neither exists.
    Sprite* sheet() const;
    bool world() const;

    static tulve::OID location() { return ix::sprites; }
    static Instance* construct(const tulve::OID& object) { return convert<ISprite>(object); }

private:
    void frameRectangle(const Sprite& sheet);
    // Sets up the matrices for screen or world placement; undone by leave.
    void enter(bool screen, const Sprite* sheet) const;
    void leave(bool screen) const;
    void quad(bool fliph, bool flipv) const;

    float m_lastFrameTime = 0;
    float m_u = 0, m_v = 0;   // the lower left corner of the frame in texture coordinates
    float m_du = 1, m_dv = 1; // one frame's size in texture coordinates
    uint8_t m_changed = 1;
};

} // namespace qen
