#include "resourceorigins.h"

#include <algorithm>

#include "objectdb/diagnostics.h"
#include "registry.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;

namespace qen {

namespace {

// The places whose entries name files read at first use, or hold such resources (a sky box's
// textures, a material's own texture).
const OID* const PLACES[] = {&ix::textures, &ix::models,    &ix::sounds,   &ix::music,
                             &ix::shaders,  &ix::skyboxes, &ix::materials};

// True when object holds no handler but, perhaps, this one: a resource that is also something
// else (a scene's instance) keeps the handler it has.
bool handlerFree(const OID& object, const tulve::Triggerable* mine) {
    const tulve::Object* found = tulve::Object::Find(object);
    return found && (!found->handler() || found->handler() == mine);
}

} // namespace

ResourceOrigins* ResourceOrigins::s_watcher = nullptr;

void ResourceOrigins::initialise() {
    finalise();
    s_watcher = new ResourceOrigins;
    s_watcher->watch(tulve::QEN);
    for (const OID* key : PLACES) s_watcher->watchPlace(tulve::QEN.Get(*key));
}

void ResourceOrigins::finalise() {
    if (!s_watcher) return;
    for (const OID& object : s_watcher->m_watched) {
        const tulve::Object* found = tulve::Object::Find(object);
        if (found && found->handler() == s_watcher) object.SetTriggerable(nullptr);
    }
    delete s_watcher;
    s_watcher = nullptr;
}

ResourceOrigins::Origin ResourceOrigins::of(const OID& object) {
    if (!s_watcher) return {};
    const auto found = s_watcher->m_origins.find(object);
    return found == s_watcher->m_origins.end() ? Origin{} : found->second;
}

void ResourceOrigins::error(const OID& object, const std::string& text) {
    // A resource loaded while a statement runs (a model given its file) is that statement's doing.
    const tulve::Diagnostics::Place* running = tulve::Diagnostics::running();
    const Origin origin = running ? Origin{running->file(), running->line()} : of(object);
    const tulve::Diagnostic diagnostic{tulve::Diagnostic::ERROR, origin.file, origin.line, text};
    // Without a game running nobody takes the database's reports: the message stream shows it.
    if (tulve::Diagnostics::handler()) tulve::Diagnostics::report(diagnostic, running && running->repeats());
    else cout << ERR << diagnostic.where() << text << "\n";
}

void ResourceOrigins::OnTrigger(const OID& object, const OID& key, const OID&, const OID& newValue) {
    if (object == tulve::QEN) {
        if (isPlaceKey(key)) watchPlace(newValue);
    } else if (std::find_if(std::begin(PLACES), std::end(PLACES),
                            [&](const OID* place) { return tulve::QEN.Get(*place) == object; }) != std::end(PLACES)) {
        watchEntry(newValue);
    } else {
        note(object);
        noteUnnamed(newValue);
    }
}

void ResourceOrigins::watchPlace(const OID& place) {
    if (!place.isAllocated() || !handlerFree(place, this)) return;
    watch(place);
    for (const OID& name : attributeKeys(place)) watchEntry(place.Get(name));
}

void ResourceOrigins::watchEntry(const OID& entry) {
    if (!entry.isAllocated() || !handlerFree(entry, this)) return;
    watch(entry);
    note(entry);
    for (const OID& key : attributeKeys(entry)) noteUnnamed(entry.Get(key));
}

void ResourceOrigins::watch(const OID& object) {
    const tulve::Object* found = tulve::Object::Find(object);
    if (found && found->handler() == this) return;
    object.SetTriggerable(this);
    m_watched.push_back(object);
}

bool ResourceOrigins::isPlaceKey(const OID& key) const {
    return std::any_of(std::begin(PLACES), std::end(PLACES), [&](const OID* place) { return *place == key; });
}

// Outside a script statement (the engine's own writes) the origin known stays.
void ResourceOrigins::note(const OID& object) {
    const tulve::Diagnostics::Place* running = tulve::Diagnostics::running();
    if (running && s_watcher) s_watcher->m_origins[object] = {running->file(), running->line()};
}

// A resource written inside an entry ((front, {(filename, ...)})) is named where the entry is;
// one entered in a place of its own keeps the line that entered it there.
void ResourceOrigins::noteUnnamed(const OID& value) {
    if (value.isAllocated() && s_watcher && !s_watcher->m_origins.count(value)) note(value);
}

} // namespace qen
