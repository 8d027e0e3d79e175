#include "attributetable.h"

#include <memory>

#include "object.h"

namespace tulve {

namespace {

// Attributes are carved from large blocks and recycled through a free list: a store
// of many small objects would otherwise spend its time and memory in the allocator.
const size_t BLOCK = 4096;
std::vector<std::unique_ptr<AttributeBase[]>> blocks;
size_t usedInBlock = BLOCK;
AttributeBase* freeAttributes = nullptr; // linked through `next`

AttributeBase* allocate() {
    if (AttributeBase* attr = freeAttributes) {
        freeAttributes = attr->next;
        const uint32_t number = attr->number;
        *attr = AttributeBase{};
        attr->number = number;
        return attr;
    }
    if (usedInBlock == BLOCK) {
        blocks.push_back(std::make_unique<AttributeBase[]>(BLOCK));
        usedInBlock = 0;
    }
    AttributeBase* attr = &blocks.back()[usedInBlock++];
    attr->number = static_cast<uint32_t>((blocks.size() - 1) * BLOCK + usedInBlock);
    return attr;
}

AttributeBase* numbered(uint32_t number) { return &blocks[(number - 1) / BLOCK][(number - 1) % BLOCK]; }

void deallocate(AttributeBase* attr) {
    attr->next = freeAttributes;
    freeAttributes = attr;
}

int bucketOf(const OID& key) { return static_cast<int>(key.d % AttributeTable::BUCKETS); }

// Word b takes no part in equality, so none in the hash either. Keys are often numbered
// in runs (characters, list items, names): runs of 16 keys keep their order in
// neighbouring slots, so that walking a run reads memory in order, while the runs
// themselves are scattered as a good hash would scatter single keys.
const uint32_t RUN = 16;

uint32_t hashOf(const OID& key) {
    uint32_t h = key.a * 0x9E3779B1u ^ key.c * 0x85EBCA77u ^ (key.d / RUN) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h * RUN + key.d % RUN;
}

const size_t FIRST_SLOTS = 64;
static_assert(AttributeTable::INDEX_FROM * 2 <= FIRST_SLOTS, "an index is made at most half full");

} // namespace

AttributeTable::~AttributeTable() {
    for (AttributeBase* attr = m_first; attr;) {
        AttributeBase* next = attr->next;
        deallocate(attr);
        attr = next;
    }
    delete m_index;
}

void AttributeTable::releaseAll() {
    blocks.clear();
    usedInBlock = BLOCK;
    freeAttributes = nullptr;
}

AttributeBase* AttributeTable::find(const OID& key) const {
    if (!m_index) {
        for (AttributeBase* attr = m_first; attr; attr = attr->next) {
            if (attr->key == key) return attr;
        }
        return nullptr;
    }
    const std::vector<Slot>& slots = m_index->slots;
    const size_t mask = slots.size() - 1;
    const uint32_t hash = hashOf(key);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots[i];
        if (slot.number == 0) return nullptr;
        if (slot.hash == hash) {
            AttributeBase* attr = numbered(slot.number);
            if (attr->key == key) return attr;
        }
    }
}

AttributeBase* AttributeTable::add(const OID& key) {
    AttributeBase* attr = allocate();
    attr->key = key;
    const int bucket = bucketOf(key);
    AttributeBase* before = m_index ? predecessorInIndex(bucket) : predecessorInChain(bucket);
    AttributeBase*& link = before ? before->next : m_first;
    attr->next = link;
    link = attr;
    ++m_count;
    if (m_index) {
        if (!m_index->heads[bucket]) m_index->tails[bucket] = attr;
        m_index->heads[bucket] = attr;
        insert(m_index->slots, Slot{hashOf(key), attr->number}); // the slots are never full
        if (m_count * 2 > m_index->slots.size()) grow();
    } else if (m_count >= INDEX_FROM) {
        buildIndex();
    }
    return attr;
}

// The last attribute of an earlier bucket: the new one of `bucket` goes after it.
AttributeBase* AttributeTable::predecessorInChain(int bucket) const {
    AttributeBase* before = nullptr;
    for (AttributeBase* attr = m_first; attr && bucketOf(attr->key) < bucket; attr = attr->next) before = attr;
    return before;
}

AttributeBase* AttributeTable::predecessorInIndex(int bucket) const {
    for (int b = bucket - 1; b >= 0; --b) {
        if (m_index->tails[b]) return m_index->tails[b];
    }
    return nullptr;
}

void AttributeTable::buildIndex() {
    m_index = new Index;
    for (AttributeBase* attr = m_first; attr; attr = attr->next) {
        const int bucket = bucketOf(attr->key);
        if (!m_index->heads[bucket]) m_index->heads[bucket] = attr;
        m_index->tails[bucket] = attr;
    }
    m_index->slots.assign(FIRST_SLOTS, Slot{});
    for (AttributeBase* attr = m_first; attr; attr = attr->next) {
        insert(m_index->slots, Slot{hashOf(attr->key), attr->number});
    }
}

void AttributeTable::insert(std::vector<Slot>& slots, Slot slot) {
    const size_t mask = slots.size() - 1;
    size_t i = slot.hash & mask;
    while (slots[i].number != 0) i = (i + 1) & mask;
    slots[i] = slot;
}

// Twice the room, every attribute placed again by its kept hash.
void AttributeTable::grow() {
    const std::vector<Slot> old = std::move(m_index->slots);
    std::vector<Slot>& slots = m_index->slots;
    slots.assign(2 * old.size(), Slot{});
    for (const Slot& slot : old) {
        if (slot.number != 0) insert(slots, slot);
    }
}

} // namespace tulve
