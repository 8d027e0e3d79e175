// The engine's attribute and object names, interned once at start-up, so that a misspelt name
// is a compile error rather than an attribute that silently reads Null.
#pragma once

#include "objectdb/oid.h"

// One entry per name: the C++ name is the script's name; a trailing underscore lets a C++
// keyword be a name (default_ is "default"). New names go at the end: the order fixes the
// serial numbers names are given.
#define QEN_NAMES(X)                                                                             \
    X(material) X(materials) X(model) X(models) X(animationset) X(animations) X(animated)        \
    X(animation) X(transformed) X(meshes) X(root) X(bones) X(animset) X(start) X(end) X(fps)     \
    X(loop) X(next) X(solid) X(x) X(y) X(z) X(w) X(r) X(g) X(b) X(a) X(sx) X(sy) X(sz) X(pitch)  \
    X(yaw) X(roll) X(console) X(lines) X(ambient) X(specular) X(diffuse) X(directional)          \
    X(linear) X(quadratic) X(enabled) X(lights) X(visible) X(showdebug) X(font) X(bgcolour)      \
    X(text) X(size) X(name) X(bold) X(fonts) X(shininess) X(shader) X(texture) X(textures)       \
    X(clamp) X(filename) X(mipmap) X(objects) X(world) X(positionvar) X(rate) X(life)            \
    X(particles) X(primitive) X(primitives) X(width) X(height) X(depth) X(radius) X(attenuation) \
    X(volume) X(sounds) X(playing) X(sound) X(velocity) X(sprite) X(sprites) X(frame) X(music)   \
    X(number) X(velocityvar) X(growth) X(growthvar) X(endsize) X(endsizevar) X(startsize)        \
    X(startsizevar) X(lifevar) X(fade) X(fadevar) X(startcolour) X(startcolourvar) X(endcolour)  \
    X(endcolourvar) X(acceleration) X(accelerationvar) X(resources) X(vert) X(frag) X(shaders)   \
    X(left) X(right) X(top) X(bottom) X(front) X(back) X(skybox) X(skyboxes) X(cur) X(frames)    \
    X(columns) X(rows) X(billboard) X(distance) X(atmosphere) X(density) X(cameras) X(fov)       \
    X(far) X(near) X(running) X(flipped) X(keyboard) X(keys) X(commands) X(lighting) X(smooth)   \
    X(mouse) X(deltax) X(deltay) X(buttons) X(cursor) X(colour) X(window) X(cube) X(deltaz)      \
    X(scenes) X(instances) X(resolutions) X(clearcolour) X(colourdepth) X(depthbuffer) X(title)  \
    X(fullscreen) X(movespeed) X(paused) X(blending) X(resistance) X(resistancevar) X(axes)      \
    X(compress) X(controls) X(scale) X(value) X(deadzone) X(invert) X(keep) X(flipv) X(fliph)    \
    X(tint) X(server) X(serverfps) X(joysticks) X(min) X(max) X(middle) X(wiimotes) X(leds)      \
    X(rumble) X(ir) X(up) X(down) X(plus) X(minus) X(home) X(one) X(two) X(c) X(mode) X(message) \
    X(type) X(terminated) X(network) X(connections) X(port) X(listening) X(connect) X(trusted)   \
    X(address) X(tcp) X(sides) X(sphere) X(cylinder) X(default_) X(normal) X(add) X(none)        \
    X(multiply) X(defaultcolour) X(fseffects) X(antialiased) X(samples) X(sample) X(levels)      \
    X(debug) X(time) X(frametime)

namespace qen {

namespace ix {

#define QEN_DECLARE_NAME(name) extern tulve::OID name;
QEN_NAMES(QEN_DECLARE_NAME)
#undef QEN_DECLARE_NAME

} // namespace ix

// Gives every ix name its identifier; run once the database is up, before any script.
void createIndices();

} // namespace qen
