// A light placed in a scene (section "lights"). It owns one GL light slot, pushes its colours
// and attenuation there whenever its attributes change, and its position each time it is drawn.
#pragma once

#include "colour.h"
#include "instance.h"
#include "src/core/index.h"

namespace qen {

class ILight : public Instance {
public:
    explicit ILight(const tulve::OID& object);
    ~ILight() override;

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // Sends the position, in the coordinates of the view the camera has set up.
    void draw() override;

    Colour ambient() const;
    Colour specular() const;
    Colour diffuse() const;
    // Pushes all of the light's settings to GL again.
    void reset();
    // The GL light slot; -1 when every slot was taken and the light is inert.
    int slot() const { return m_slot; }

    static tulve::OID location() { return ix::lights; }
    static Instance* construct(const tulve::OID& object) { return convert<ILight>(object); }

private:
    unsigned light() const;
    void sendColour(unsigned parameter, const Colour& c) const;
    bool enabledAttribute() const;

    int m_slot = -1;
};

} // namespace qen
