/*
 * Draws a text instance over the scene in its font and colour, placed in viewport pixels measured
 * from the top left, and reads or writes that colour through the colour attribute.
 */
#include "itext.h"

#include <GL/gl.h>

#include "font.h"
#include "objectdb/tstring.h"
#include "overlay.h"
#include "src/core/index.h"
#include "src/world/colours.h"

using tulve::OID;

namespace qen {

OID IText::location() { return ix::objects; }

void IText::draw() {
    const Overlay overlay;
    const Vector3D p = position();
    Font* font = Resource::convert<Font>(get(ix::font));
    // When the font attribute gives no Font, nothing is drawn and the colour is never set.
    if (!font) return;
    const Colour c = colour();
    glColor4f(c.r, c.g, c.b, c.a);
    // From the top left of the viewport being drawn.
    glTranslated(p.x, viewportSize().height - p.y - font->size(), 0);
    glRasterPos2f(0, 0);
    font->draw(tulve::tstring(get(ix::text)));
}

Colour IText::colour() const { return readColour(get(ix::colour)); }

void IText::colour(const Colour& c) const { writeColour(getID(), ix::colour, c); }

} // namespace qen
