// Scenes: the registry of scenes and of instance factories, making a scene current,
// and turning the scene's sections into filed instances.
#include "scene.h"

#include "src/core/db.h"
#include "src/core/index.h"
#include "src/core/log.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

OID Scene::s_map;
OID Scene::s_reg;
bool Scene::s_presetWaiting = false;

namespace {

const int DEFAULT_EXTENT = 120;
const int DEFAULT_LEVELS = 5;

OID scenes() { return QEN.Get(ix::scenes); }

} // namespace

Scene::Scene(const OID& object) : m_id(object) {
    DB::setDefault(m_id, ix::width, OID(DEFAULT_EXTENT));
    DB::setDefault(m_id, ix::height, OID(DEFAULT_EXTENT));
    DB::setDefault(m_id, ix::depth, OID(DEFAULT_EXTENT));
    DB::setDefault(m_id, ix::levels, OID(DEFAULT_LEVELS));
    DB::child(m_id, ix::instances);
}

// Clearing also detaches the scene from its instances and sections.
Scene::~Scene() { clear(1); }

// Registry ------------------------------------------------------------------

void Scene::initialise(void (*registerKinds)()) {
    s_reg = OID::Create();
    s_map = OID::Create();
    // Before the default scene is made, which may already list instances of every kind.
    registerKinds();
    // Kept when a start-up script made it, so that scripts can preset scenes.
    DB::child(QEN, ix::scenes);
    // The current scene as scripts left it is kept, to be built once every subsystem has
    // started (buildPreset); without one the default scene is made and becomes current.
    const OID preset = lookup(ix::cur);
    s_presetWaiting = preset != tulve::Null;
    if (!s_presetWaiting) {
        current(create(ix::default_));
        return;
    }
    if (lookup(ix::default_) == tulve::Null) scenes().Set(ix::default_, preset);
}

void Scene::buildPreset() {
    if (!s_presetWaiting) return;
    s_presetWaiting = false;
    if (Scene* scene = current()) scene->build();
}

void Scene::preset() {
    const OID all = DB::child(QEN, ix::scenes);
    const OID scene = DB::child(all, ix::default_);
    DB::child(scene, ix::instances);
    DB::setDefault(all, ix::cur, scene);
}

void Scene::finalise() {
    s_presetWaiting = false;
    Registry<Scene>::destroyAll(s_map);
}

OID Scene::lookup(const OID& name) { return scenes().Get(name); }

Scene* Scene::get(const OID& name) {
    const OID id = lookup(name);
    if (id != tulve::Null) return Registry<Scene>::findOrMake(s_map, id, &make);
    cout << WARN << "Undefined Scene : '" << name << "'\n";
    if (name == ix::default_) return nullptr;
    return get(ix::default_);
}

Scene* Scene::convert(const OID& object) {
    if (object != tulve::Null) return Registry<Scene>::findOrMake(s_map, object, &make);
    cout << WARN << "Undefined Scene : " << object << "\n";
    return get(ix::default_);
}

Scene* Scene::create(const OID& name) {
    cout << DEV << "Creating Scene : '" << name << "'\n";
    const OID object = OID::Create();
    scenes().Set(name, object);
    return convert(object);
}

Scene* Scene::load(const OID& name, const char* file) {
    if (lookup(name) == tulve::Null) scenes().Set(name, OID::Create());
    cout << DBG << "Loading Scene '" << name << "' from '" << file << "'\n";
    loadScript(lookup(name), file);
    return get(name);
}

Scene* Scene::current() { return get(ix::cur); }

void Scene::current(const OID& name) { current(get(name)); }

void Scene::current(Scene* scene) {
    if (!scene) return;
    if (lookup(ix::cur) != tulve::Null) {
        if (Scene* now = current()) now->clear(1);
    }
    scenes().Set(ix::cur, scene->m_id);
    scene->build();
}

Scene::Factory Scene::factory(const OID& section) {
    return reinterpret_cast<Factory>(s_reg.Get(section).toPointer());
}

void Scene::forget(Instance* instance) {
    for (const OID& id : attributeKeys(s_map)) {
        if (Scene* scene = Registry<Scene>::find(s_map, id)) scene->unlist(instance);
    }
    instance->m_key = 0;
}

// Building ------------------------------------------------------------------

OID Scene::instancesObject() const { return m_id.Get(ix::instances); }

void Scene::build() {
    cout << DBG << "Creating root node\n";
    m_nodes.clear();
    m_nodes.emplace(1, Node{});
    const OID instances = instancesObject();
    instances.SetTriggerable(this);
    for (const OID& section : attributeKeys(instances)) attachSection(section, instances.Get(section));
}

void Scene::attachSection(const OID& section, const OID& sectionObject) {
    sectionObject.SetTriggerable(this);
    const Factory make = factory(section);
    if (!make) {
        cout << WARN << section << " has not been registered\n";
        return;
    }
    for (const OID& name : attributeKeys(sectionObject)) fileEntry(make, sectionObject.Get(name));
}

void Scene::fileEntry(Factory make, const OID& object) {
    if (object == tulve::Null) return; // a cleared entry
    if (Instance* instance = make(object)) add(instance);
}

void Scene::OnTrigger(const OID& object, const OID& key, const OID&, const OID& newValue) {
    if (key == tulve::Parent || object == m_id || newValue == tulve::Null) return;
    const OID instances = instancesObject();
    if (object == instances) {
        cout << DEV << "Scene: " << key << " section added\n";
        // A section made whole by a script (a set literal) arrives with its entries.
        attachSection(key, newValue);
        return;
    }
    for (const OID& section : attributeKeys(instances)) {
        if (instances.Get(section) != object) continue;
        const Factory make = factory(section);
        if (!make) {
            cout << WARN << object << " has not been registered\n";
            return;
        }
        fileEntry(make, newValue);
        return;
    }
}

void Scene::detachSections() {
    const OID instances = instancesObject();
    for (const OID& section : attributeKeys(instances)) instances.Get(section).SetTriggerable(nullptr);
    instances.SetTriggerable(nullptr);
}

bool Scene::debug() const { return m_id.Get(ix::debug).toBool(); }

} // namespace qen
