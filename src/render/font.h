// A bitmap font: the typeface named by the font object's name, at size pixels, bold or not,
// rendered into 96 display lists (characters 32 to 127) and rebuilt whenever one of the
// three attributes changes.
#pragma once

#include "objectdb/object.h"
#include "src/world/resource.h"

namespace qen {

class Font : public Resource, public tulve::Triggerable {
public:
    // Keys of the notifier that follow name, size and bold.
    static const int NOTIFY_NAME = 0, NOTIFY_SIZE = 1, NOTIFY_BOLD = 2;

    explicit Font(const tulve::OID& object);
    ~Font() override;

    static tulve::OID location();

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    void changeFont(const tulve::OID& object, const tulve::OID& oldValue, const tulve::OID& newValue);
    // Makes new lists from the current attributes; the old ones are deleted first. Without a
    // current GL context there is nothing to build in and the font keeps no lists.
    void buildFont();
    void destroyFont();
    // The first of the 96 lists: list getBase() + k draws character 32 + k; -1 while none exist.
    int getBase() const { return m_base; }
    // The size attribute as an integer: the character height in pixels.
    int size() const;
    // Calls the lists of the text's characters at the raster position, which moves on past
    // them. Bytes that have no list (outside 32 to 127) are skipped.
    void draw(const char* text) const;

private:
    int m_base = -1;
    bool m_ready = false;
};

} // namespace qen
