// Definitions: expressions over the database, read left to right.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "oid.h"

namespace tulve {

struct SDefEntry {
    uint8_t nested = 0; // 1: value is a pointer to an owned Definition
    OID value;
};

class Definition {
public:
    Definition() = default;
    Definition(const Definition& other);
    Definition& operator=(const Definition& other);
    ~Definition();

    Definition& operator()(const OID& element);
    Definition& operator()(const Definition& nested);

    int size() const { return static_cast<int>(m_count); }
    const SDefEntry& entry(int i) const { return entries()[i]; }
    // Element i; a nested element is evaluated in the given context.
    OID Get(int i) const { return Get(i, OID(), OID()); }
    OID Get(int i, const OID& object, const OID& key) const;
    OID Evaluate(const OID& object, const OID& key, bool withoutLast) const;
    // Writes at the place the path names; false, with nothing written, when an object on
    // the way does not exist.
    bool Assign(const OID& value) const;
    bool Assign(const Definition& definition) const;
    // The index of the first element after which the path reaches Null before its last
    // element, or -1 when it reaches an object.
    int missingObject() const;
    // The first count elements.
    Definition prefix(int count) const;

private:
    // Entries kept within the definition itself: most definitions are a path and perhaps
    // an operator and its operand, so building and evaluating one reads no buffer of its own.
    static constexpr uint32_t INLINE_ENTRIES = 4;

    const SDefEntry* entries() const { return m_heap ? m_heap.get() : m_inline; }
    void append(const SDefEntry& entry);
    const Definition* nestedAt(int i) const;
    // The object and key the path names (all elements but the last lead to the object).
    void place(OID& target, OID& key) const;
    void clear();

    uint32_t m_count = 0;
    uint32_t m_capacity = INLINE_ENTRIES;
    std::unique_ptr<SDefEntry[]> m_heap; // all the entries, once more than fit within
    SDefEntry m_inline[INLINE_ENTRIES];
};

std::ostream& operator<<(std::ostream& out, const Definition& definition);

} // namespace tulve
