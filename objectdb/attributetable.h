// The attributes of one object: one chain in iteration order, and a hash index for
// look-ups once the object holds more than a few.
#pragma once

#include <cstdint>
#include <vector>

#include "oid.h"
#include "src/platform/posix_memory.h"
#include "ttx.h"

namespace tulve {

class Definition;
class DependentList;

// What few attributes have: a definition, readers, and the cycle guard's count. Kept apart
// so that a plain attribute is no more than its key, its value and its link.
struct AttributeState {
    Definition* definition = nullptr;
    DependentList* dependents = nullptr;
    // Re-evaluations within the current outermost operation (the cycle guard).
    OperationCounter evaluations;
};

// Attributes and their states live in shared blocks and are named by number, counted from
// 1: a link of four bytes instead of a pointer.
struct AttributeBase {
    OID key;
    OID value;
    uint32_t next = 0;      // the next attribute in iteration order; 0 ends the chain
    uint32_t state : 31 = 0; // 0: none yet
    uint32_t pending : 1 = 0;
};

// The chain holds the attributes ordered by bucket (the key's last word modulo
// BUCKETS), newest first within a bucket: the iteration order. A new attribute goes
// before the others of its bucket, so an iteration under way sees it only when its
// bucket is still ahead. Small tables search the chain; from INDEX_FROM attributes
// on, an open-addressing index answers look-ups and per-bucket ends find the place
// of a new attribute, so neither grows with the table.
class AttributeTable {
public:
    static constexpr int BUCKETS = 100;
    static constexpr uint32_t INDEX_FROM = 16;

    AttributeTable() = default;
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;
    ~AttributeTable();

    AttributeBase* find(const OID& key) const;
    // A new attribute for key, which must not be in the table yet.
    AttributeBase* add(const OID& key);
    // The first attribute in iteration order, then the one after attr; null at the end.
    AttributeBase* first() const;
    static AttributeBase* next(const AttributeBase* attr);
    uint32_t size() const { return m_count; }

    // The state of attr, an attribute of this table, made empty when it has none yet. It stays
    // where it is while attr lives.
    AttributeState& state(AttributeBase* attr);
    // The state of attr, or null when it has none.
    static AttributeState* stateIfAny(const AttributeBase* attr);
    // Whether an attribute of the table has ever had a state.
    bool hasStates() const { return m_hasStates; }

    // Every table is about to go, and then the memory of all attributes (releaseAll): a table
    // going need not give its attributes back one by one.
    static void releasingAll();
    // Frees the memory kept for attributes; every table must be gone.
    static void releaseAll();

private:
    // A slot keeps the key's hash beside the attribute's number, so that a probe compares
    // hashes without reading the attribute and growing never reads an attribute at all.
    struct Slot {
        uint32_t hash = 0;
        uint32_t number = 0; // 0: empty
    };
    using Slots = std::vector<Slot, qen::platform::LargeAllocator<Slot>>;
    struct Index {
        uint32_t heads[BUCKETS] = {};
        uint32_t tails[BUCKETS] = {};
        Slots slots; // a power of two, at most half full
    };

    uint32_t predecessorInChain(int bucket) const;
    uint32_t predecessorInIndex(int bucket) const;
    void buildIndex();
    static void insert(Slots& slots, Slot slot);
    void grow();

    uint32_t m_first = 0;
    uint32_t m_count : 31 = 0;
    uint32_t m_hasStates : 1 = 0;
    Index* m_index = nullptr;
};

} // namespace tulve
