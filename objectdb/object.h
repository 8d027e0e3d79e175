// The object store: objects, their attributes, handlers and dependents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attributetable.h"
#include "oid.h"
#include "ttx.h"

namespace tulve {

class Definition;

// An attribute whose definition must be re-evaluated.
struct Dependent {
    OID object;
    OID key;
};

// The readers of an attribute (or of a whole object), heard in the order of their identifiers,
// each once. They mostly register in that order already: a change notifies them in it and each
// registers again as it is re-evaluated. So a reader after the last costs one comparison, and
// the others are sorted in only when the list has doubled or is about to be notified: time per
// change stays linear in the number of readers.
class DependentList {
public:
    void add(const Dependent& dependent);
    // The readers in order, without repeats.
    const std::vector<Dependent>& ordered();
    bool empty() const { return m_items.empty(); }
    void clear();

private:
    void order();

    std::vector<Dependent> m_items;
    size_t m_ordered = 0; // the first m_ordered items are in order, without repeats
};

// Base class of every attribute handler; owns a private notifier object.
class Triggerable {
public:
    Triggerable();
    Triggerable(const Triggerable&) = delete;
    Triggerable& operator=(const Triggerable&) = delete;
    virtual ~Triggerable();
    virtual void OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue);
    const OID& notifier() const { return m_oid; }

protected:
    OID m_oid;
};

class Object {
public:
    // A definition re-evaluated this often within one outermost operation is a cycle.
    static constexpr uint32_t MAX_EVALUATIONS = 10000;

    static bool initialised;
    static void Init();
    static void Final();
    // The object named id, created empty when missing.
    static Object* Find(const OID& id);
    // Deletes the object named id with everything it holds; a later use makes it again, empty.
    // For objects that nothing refers to any more, while no operation is in progress.
    static void Remove(const OID& id);

    const OID& id() const { return m_id; }
    OID Get(const OID& key) const;
    void Set(const OID& key, const OID& value);
    void Define(const OID& key, Definition* definition);
    Definition* GetDefinition(const OID& key) const;
    void Notify(const OID& key);
    OID First();
    OID Next();
    // Makes an empty object without a handler a text: the characters under the keys
    // 0..n-1 and the length under Size, held in one block until something other than a
    // read touches them. False, with nothing done, when the object is not empty.
    bool holdText(std::string text);
    // The characters of a text held in one block; null once they are attributes.
    const std::string* text() const { return m_text.get(); }
    void SetHandler(Triggerable* handler) { m_handler = handler; }
    Triggerable* handler() const { return m_handler; }
    // Object dependents hear of every attribute change.
    void AddDependent(const OID& object, const OID& key);
    // (object, key) is re-evaluated when attribute readKey of this object changes.
    void AddDependent(const OID& readKey, const OID& object, const OID& key);
    // AddDependent, then Get, with one look-up: what a definition does with each key it reads.
    OID Read(const OID& readKey, const OID& object, const OID& key);

private:
    explicit Object(const OID& id) : m_id(id) {}
    ~Object();
    OID textGet(const OID& key) const;
    void expandText();
    AttributeBase* attribute(const OID& key) const;
    AttributeBase* createAttribute(const OID& key);
    // The attribute readKey, with (object, key) among its readers; null when nothing can change.
    AttributeBase* addReader(const OID& readKey, const OID& object, const OID& key);
    bool withinEvaluationBound(AttributeBase* attr, AttributeState& state);
    void notifyDependents(AttributeBase* attr);
    static void notifyAll(DependentList& list);

    OID m_id;
    Object* m_next = nullptr; // object table chain
    DependentList* m_dependents = nullptr;
    Definition* m_default = nullptr;
    Triggerable* m_handler = nullptr;
    AttributeTable m_attributes;
    AttributeBase* m_cursor = nullptr;
    std::unique_ptr<std::string> m_text; // then the attribute table is empty

    // The object table: chains from a power-of-two number of buckets, twice as many whenever
    // the objects outnumber them, so that a chain stays short however many objects there are.
    static constexpr size_t FIRST_BUCKETS = 4096;
    static Object*& bucketOf(const OID& id);
    static void growTable();
    static std::vector<Object*> s_buckets;
    static size_t s_count;
    static DependentList* _reservedep;
};

} // namespace tulve
