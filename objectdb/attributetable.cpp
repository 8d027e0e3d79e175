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
        *attr = AttributeBase{};
        return attr;
    }
    if (usedInBlock == BLOCK) {
        blocks.push_back(std::make_unique<AttributeBase[]>(BLOCK));
        usedInBlock = 0;
    }
    return &blocks.back()[usedInBlock++];
}

void deallocate(AttributeBase* attr) {
    attr->next = freeAttributes;
    freeAttributes = attr;
}

int bucketOf(const OID& key) { return static_cast<int>(key.d % AttributeTable::BUCKETS); }

// Word b takes no part in equality, so none in the hash either.
size_t hashOf(const OID& key) {
    uint64_t h = ((static_cast<uint64_t>(key.a) << 32) | key.c) * 0x9E3779B97F4A7C15ull;
    h ^= key.d * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
}

const size_t FIRST_SLOTS = 64;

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
    const std::vector<AttributeBase*>& slots = m_index->slots;
    const size_t mask = slots.size() - 1;
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        AttributeBase* attr = slots[i];
        if (!attr || attr->key == key) return attr;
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
        if (m_count * 2 > m_index->slots.size()) {
            grow();
        } else {
            insert(attr);
        }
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
    grow();
}

void AttributeTable::insert(AttributeBase* attr) {
    std::vector<AttributeBase*>& slots = m_index->slots;
    const size_t mask = slots.size() - 1;
    size_t i = hashOf(attr->key) & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = attr;
}

// Twice the room (at least FIRST_SLOTS), every attribute placed again.
void AttributeTable::grow() {
    std::vector<AttributeBase*>& slots = m_index->slots;
    const size_t size = slots.empty() ? FIRST_SLOTS : 2 * slots.size();
    slots.assign(size, nullptr);
    while (m_count * 2 > slots.size()) slots.assign(2 * slots.size(), nullptr);
    for (AttributeBase* attr = m_first; attr; attr = attr->next) insert(attr);
}

} // namespace tulve
