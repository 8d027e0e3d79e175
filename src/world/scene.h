// A named world: the database object lists the instances placed in it, by section;
// the engine object files them in an octree, updates and draws them every frame
// and answers collision queries. Exactly one scene is current.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "bounds.h"
#include "collision.h"
#include "instance.h"
#include "objectdb/object.h"
#include "objectdb/oid.h"
#include "vector3d.h"

namespace qen {

class Scene : public tulve::Triggerable {
public:

    struct Node {
        Vector3D centre;
        // The root is 1; child i of node k is 8k + i, so a node at level L has 3L + 1 bits.
        uint32_t key = 1;
        uint8_t children = 0; // bit i: child i exists
        // The instances filed here, the newest last: walks go from the back, newest first, and
        // read one array. One taken out leaves a null until the next update closes the gap, so
        // that a walk whose calls file or take out instances neither skips nor repeats one.
        std::vector<Instance*> instances;
        // Calls what with each instance filed here, newest first, until it returns false. The
        // instances lie apart in memory: the one FETCH_AHEAD places on is fetched ahead, so that
        // the walk does not wait on each in turn.
        static constexpr size_t FETCH_AHEAD = 4;
        template <typename What>
        bool each(What what) const {
            for (size_t i = instances.size(); i-- > 0;) {
                if (i >= FETCH_AHEAD) __builtin_prefetch(instances[i - FETCH_AHEAD]);
                Instance* instance = instances[i];
                if (instance && !what(*instance)) return false;
            }
            return true;
        }
        // The children by index, so that the walks need no look-up; the node map owns them.
        std::array<Node*, 8> child{};
        Node* parent = nullptr;
        // Something in or below the node moved or left since the last update: the update's
        // walk visits marked nodes only. A marked node's parent is marked.
        bool marked = false;
        // A box around the volumes of everything in or below the node, as filed; collision
        // queries pass by a node whose box they miss.
        Bounds reach;
    };

    explicit Scene(const tulve::OID& object);
    ~Scene() override;

    const tulve::OID& getID() const { return m_id; }

    static tulve::OID s_map;
    // Section names to factories that turn an instance object into its engine instance.
    static tulve::OID s_reg;
    static bool s_presetWaiting; // a current scene from the scripts, not built yet
    using Factory = Instance* (*)(const tulve::OID&);

    // Before the start-up scripts: an empty default scene, made current, for scripts to fill.
    static void preset();
    // Makes the registries, lets registerKinds file the instance kinds, then makes the default
    // scene current, unless scripts left a current scene: that one waits for buildPreset.
    static void initialise(void (*registerKinds)());
    // Builds the current scene scripts set up, once every subsystem its instances need (lights,
    // materials, sounds...) has started; the engine calls it at the end of its start-up.
    static void buildPreset();
    // Deletes every scene, and with each the instances filed in it.
    static void finalise();
    static tulve::OID lookup(const tulve::OID& name);
    static Scene* get(const tulve::OID& name);
    static Scene* convert(const tulve::OID& object);
    static Scene* create(const tulve::OID& name);
    // Runs a script file on the scene object (made first when missing).
    static Scene* load(const tulve::OID& name, const char* file);
    static Scene* current();
    static void current(const tulve::OID& name);
    static void current(Scene* scene);
    template <typename T>
    static void regInstance() {
        s_reg.Set(T::location(), tulve::OID(reinterpret_cast<void*>(&construct<T>)));
    }
    // Takes an instance that is being deleted out of every octree.
    static void forget(Instance* instance);

    void OnTrigger(const tulve::OID& object, const tulve::OID& key, const tulve::OID& oldValue,
                   const tulve::OID& newValue) override;
    // Draws every instance, a node before its children, with outlines when "debug" is true;
    // blended kinds after all the others.
    virtual void draw();
    // The instances filed in the octree: draw() draws each of them.
    int instanceCount() const;
    // Re-files the instances that moved, visiting only the cells marked as they moved, then
    // updates every instance, a node before its children.
    virtual void update();

    void build();
    void clear(uint32_t key);
    void insert(Node& node, Instance* instance, int level);
    // Files again the moved instances in and below a marked node.
    void check(uint32_t key);
    // Marks the node of a key and those above it.
    void mark(uint32_t key);
    void update(uint32_t key);
    void draw(uint32_t key);
    // Files an instance from the root; one already filed is taken out first.
    void add(Instance* instance);
    void remove(Instance* instance);
    bool debug() const;
    void drawSphere(const Instance& instance) const;
    void drawAABB(const Instance& instance) const;
    // The node of a key; null when the octree has none.
    const Node* node(uint32_t key) const;

    // Collision queries: the solid instances whose volumes overlap instance's standing at
    // position, every one that a test against each filed instance would find.
    uint32_t morton3D(const Vector3D& position) const;
    int colliding(Instance* instance, const Vector3D& position, Collision* out, int max) const;
    int colliding(Instance* instance, Collision* out, int max) const;
    void colliding(uint32_t key, Instance* instance, const Vector3D& position, Collision* out, int& count,
                   int max) const;
    bool collide(const Instance& a, const Vector3D& position, const Instance& b, Collision& collision) const;

private:
    template <typename T>
    static Instance* construct(const tulve::OID& object) {
        return T::construct(object);
    }
    static Scene* make(const tulve::OID& object) { return new Scene(object); }
    static Factory factory(const tulve::OID& section);

    tulve::OID instancesObject() const;
    void file(Node& node, Instance* instance, const Vector3D& centre, int level, int levels);
    Node& child(Node& node, int index, int level);
    void checkNode(Node& node, Node& root);
    static void markPath(Node* node);
    // Closes the gaps left by instances taken out, and moves those that moved to m_moving, newest first.
    void takeMoved(std::vector<Instance*>& instances);
    // Takes a node out of its parent's children; the node map still holds it.
    static void detach(const Node& node);
    void updateNode(const Node& node);
    // Draws the instances that do not blend and sets aside those that do.
    void drawNode(const Node& node, bool outlines);
    // The blended ones, farthest from the camera first, so that each blends over what is behind it.
    void drawBlended(bool outlines);
    void drawInstance(Instance& instance, bool outlines);
    // Becomes the handler of a section object and files the instances it lists.
    void attachSection(const tulve::OID& section, const tulve::OID& sectionObject);
    void fileEntry(Factory factory, const tulve::OID& object);
    void detachSections();
    void unlist(Instance* instance);

    // A bounding volume placed in the world.
    struct Volume;
    static Volume volumeOf(const Instance& instance, int mode, const Vector3D& position);
    // Tests a node's instances; true when out is full.
    bool testList(const Node& node, const Volume& volume, const Bounds& around, Instance* instance, Collision* out,
                  int& count, int max) const;
    static Bounds around(const Volume& volume);
    void search(const Node& node, const Volume& volume, const Bounds& around, Instance* instance, Collision* out,
                int& count, int max) const;
    static bool touches(const Volume& a, const Volume& b);
    // The box around both of an instance's volumes where it stands now.
    static Bounds reachOf(const Instance& instance, const Vector3D& position, const Vector3D& centre);
    // "levels", bounded so that the deepest keys still fit in 32 bits.
    int levels() const;

    std::map<uint32_t, Node> m_nodes;
    const tulve::OID m_id;
    // Counts clears, so that a walk over the octree notices one made by an instance it called.
    unsigned m_generation = 0;
    // The blended instances of the frame being drawn, each with its squared distance to the camera.
    std::vector<std::pair<float, Instance*>> m_blended;
    // The moved instances of the node being checked, kept between frames so that checking allocates nothing.
    std::vector<Instance*> m_moving;
};

} // namespace qen
