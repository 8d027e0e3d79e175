// The attributes of one object: one chain in iteration order, and a hash index for
// look-ups once the object holds more than a few.
#pragma once

#include <cstdint>
#include <vector>

#include "oid.h"

namespace tulve {

struct AttributeBase;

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
    // The first attribute in iteration order; the others follow through `next`.
    AttributeBase* first() const { return m_first; }
    uint32_t size() const { return m_count; }

    // Frees the memory kept for attributes; every table must be gone.
    static void releaseAll();

private:
    // A slot keeps the key's hash beside the attribute's number, so that a probe compares
    // hashes without reading the attribute and growing never reads an attribute at all.
    struct Slot {
        uint32_t hash = 0;
        uint32_t number = 0; // 0: empty
    };
    struct Index {
        AttributeBase* heads[BUCKETS] = {};
        AttributeBase* tails[BUCKETS] = {};
        std::vector<Slot> slots; // a power of two, at most half full
    };

    AttributeBase* predecessorInChain(int bucket) const;
    AttributeBase* predecessorInIndex(int bucket) const;
    void buildIndex();
    static void insert(std::vector<Slot>& slots, Slot slot);
    void grow();

    AttributeBase* m_first = nullptr;
    uint32_t m_count = 0;
    Index* m_index = nullptr;
};

} // namespace tulve
