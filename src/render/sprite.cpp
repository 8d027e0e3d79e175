/*
 * Sprite sheets as resources under QEN.sprites: construction turns any zero column, row or frame
 * count into 1, and texture() reads the object's texture attribute.
 */
#include "sprite.h"

#include "src/core/db.h"
#include "texture.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

Sprite::Sprite(const OID& object) : Resource(object) {
    for (const OID& count : {ix::columns, ix::rows, ix::frames}) {
        if (object.Get(count).toInt() == 0) object.Set(count, OID(1));
    }
}

Texture* Sprite::texture() const { return Resource::convert<Texture>(getID().Get(ix::texture)); }

void Sprite::initialise() { DB::child(QEN, ix::sprites); }

} // namespace qen
