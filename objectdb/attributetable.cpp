#include "attributetable.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "src/platform/posix_memory.h"

namespace tulve {

namespace {

// Records carved from large blocks, named by number and recycled: a store of many small
// records would otherwise spend its time and memory in the allocator. The blocks are of
// whole huge pages, whose memory is touched only as their records are handed out; a
// released record holds the number of the next free one. Number 0 names none.
template <typename T> class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { clear(); }

    uint32_t allocate() {
        uint32_t number = m_free;
        if (number != 0) {
            m_free = *std::launder(reinterpret_cast<uint32_t*>(address(number)));
        } else {
            if (m_used >> SHIFT == m_blocks.size()) m_blocks.push_back(static_cast<std::byte*>(qen::platform::allocateLarge(BYTES)));
            number = m_used++;
        }
        new (address(number)) T{};
        return number;
    }
    T& operator[](uint32_t number) const { return *std::launder(reinterpret_cast<T*>(address(number))); }
    void release(uint32_t number) {
        new (address(number)) uint32_t(m_free);
        m_free = number;
    }
    void clear() {
        for (std::byte* block : m_blocks) qen::platform::releaseLarge(block, BYTES);
        m_blocks.clear();
        m_used = 1;
        m_free = 0;
    }

private:
    static_assert(std::is_trivially_destructible_v<T> && sizeof(T) >= sizeof(uint32_t), "records are dropped with their blocks");
    static constexpr uint32_t SHIFT = 18, BLOCK = 1u << SHIFT;
    static constexpr size_t BYTES = BLOCK * sizeof(T);
    static_assert(BYTES % qen::platform::HUGE_PAGE == 0, "a block is of whole huge pages");

    std::byte* address(uint32_t number) const { return m_blocks[number >> SHIFT] + (number & (BLOCK - 1)) * sizeof(T); }

    std::vector<std::byte*> m_blocks;
    uint32_t m_used = 1; // number 0 is never handed out
    uint32_t m_free = 0;
};

Pool<AttributeBase> attributes;
Pool<AttributeState> states;
bool releasing = false; // every table is going

AttributeBase* numbered(uint32_t number) { return number ? &attributes[number] : nullptr; }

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

static_assert(sizeof(AttributeBase) == 40, "an attribute is its key, its value and two numbers");

const size_t FIRST_SLOTS = 64;
static_assert(AttributeTable::INDEX_FROM * 2 <= FIRST_SLOTS, "an index is made at most half full");

} // namespace

AttributeTable::~AttributeTable() {
    for (uint32_t number = releasing ? 0 : m_first; number != 0;) {
        const AttributeBase& attr = attributes[number];
        const uint32_t next = attr.next;
        if (attr.state != 0) states.release(attr.state);
        attributes.release(number);
        number = next;
    }
    delete m_index;
}

void AttributeTable::releasingAll() { releasing = true; }

void AttributeTable::releaseAll() {
    attributes.clear();
    states.clear();
    releasing = false;
}

AttributeBase* AttributeTable::first() const { return numbered(m_first); }

AttributeBase* AttributeTable::next(const AttributeBase* attr) { return numbered(attr->next); }

AttributeState& AttributeTable::state(AttributeBase* attr) {
    if (attr->state == 0) {
        attr->state = states.allocate();
        m_hasStates = 1;
    }
    return states[attr->state];
}

AttributeState* AttributeTable::stateIfAny(const AttributeBase* attr) {
    return attr->state != 0 ? &states[attr->state] : nullptr;
}

AttributeBase* AttributeTable::find(const OID& key) const {
    if (!m_index) {
        for (uint32_t number = m_first; number != 0;) {
            AttributeBase& attr = attributes[number];
            if (attr.key == key) return &attr;
            number = attr.next;
        }
        return nullptr;
    }
    const Slots& slots = m_index->slots;
    const size_t mask = slots.size() - 1;
    const uint32_t hash = hashOf(key);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots[i];
        if (slot.number == 0) return nullptr;
        if (slot.hash == hash) {
            AttributeBase& attr = attributes[slot.number];
            if (attr.key == key) return &attr;
        }
    }
}

AttributeBase* AttributeTable::add(const OID& key) {
    const uint32_t number = attributes.allocate();
    AttributeBase& attr = attributes[number];
    attr.key = key;
    const int bucket = bucketOf(key);
    const uint32_t before = m_index ? predecessorInIndex(bucket) : predecessorInChain(bucket);
    uint32_t& link = before ? attributes[before].next : m_first;
    attr.next = link;
    link = number;
    ++m_count;
    if (m_index) {
        if (!m_index->heads[bucket]) m_index->tails[bucket] = number;
        m_index->heads[bucket] = number;
        insert(m_index->slots, Slot{hashOf(key), number}); // the slots are never full
        if (m_count * 2 > m_index->slots.size()) grow();
    } else if (m_count >= INDEX_FROM) {
        buildIndex();
    }
    return &attr;
}

// The last attribute of an earlier bucket: the new one of `bucket` goes after it.
uint32_t AttributeTable::predecessorInChain(int bucket) const {
    uint32_t before = 0;
    for (uint32_t number = m_first; number != 0 && bucketOf(attributes[number].key) < bucket;) {
        before = number;
        number = attributes[number].next;
    }
    return before;
}

uint32_t AttributeTable::predecessorInIndex(int bucket) const {
    for (int b = bucket - 1; b >= 0; --b) {
        if (m_index->tails[b]) return m_index->tails[b];
    }
    return 0;
}

void AttributeTable::buildIndex() {
    m_index = new Index;
    m_index->slots.assign(FIRST_SLOTS, Slot{});
    for (uint32_t number = m_first; number != 0; number = attributes[number].next) {
        const OID& key = attributes[number].key;
        const int bucket = bucketOf(key);
        if (!m_index->heads[bucket]) m_index->heads[bucket] = number;
        m_index->tails[bucket] = number;
        insert(m_index->slots, Slot{hashOf(key), number});
    }
}

void AttributeTable::insert(Slots& slots, Slot slot) {
    const size_t mask = slots.size() - 1;
    size_t i = slot.hash & mask;
    while (slots[i].number != 0) i = (i + 1) & mask;
    slots[i] = slot;
}

// Twice the room, every attribute placed again by its kept hash.
void AttributeTable::grow() {
    const Slots old = std::move(m_index->slots);
    Slots& slots = m_index->slots;
    slots.assign(2 * old.size(), Slot{});
    for (const Slot& slot : old) {
        if (slot.number != 0) insert(slots, slot);
    }
}

} // namespace tulve
