/*
 * Builds, copies and evaluates definitions: rows of elements kept inline up to four, then in a
 * heap array that doubles, where a nested element is an owned Definition whose pointer sits in the
 * entry's value. Evaluate reads the elements left to right, each a key read from the value so far,
 * with This and All/Star standing for the given object and key, operators combining with the next
 * element, and sine and cosine taking degrees. Assign and missingObject read the same elements as
 * a path: all but the last lead to an object, the last is the key.
 */
#include "definition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>

#include "object.h"

namespace tulve {

namespace {

// π/180: the sine and cosine devices take their operand in degrees.
const float DEGREES_TO_RADIANS = 0.01745329f;

// This, All (Star) and the operators share these words, so most elements are told apart
// from all of them by one test.
bool mayBeBuiltIn(const OID& e) { return e.a == 0 && e.c == 0; }

bool isOperator(const OID& e) {
    return e == Add || e == Sub || e == Mul || e == Div || e == Mod || e == Less || e == Compare;
}

bool isSineOrCosine(const OID& e) {
    return e.a == 0 && e.c == device(DEV_MATH_SIN).c && (e == device(DEV_MATH_SIN) || e == device(DEV_MATH_COS));
}

// Remainder with the sign of the left operand; the cases C leaves undefined give 0.
int remainder(int left, int right) {
    // For example remainder(-7, 2) is -1 and remainder(5, 0) is 0.
    if (right == 0 || (left == INT_MIN && right == -1)) return 0;
    return left % right;
}

OID apply(const OID& op, const OID& left, const OID& right) {
    // Operands combine as doubles, except Mod, which truncates both to int, and Compare, which
    // tests the two OIDs themselves for equality.
    const double l = static_cast<double>(left), r = static_cast<double>(right);
    if (op == Add) return OID(l + r);
    if (op == Sub) return OID(l - r);
    if (op == Mul) return OID(l * r);
    if (op == Div) return OID(l / r);
    if (op == Mod) return OID(remainder(static_cast<int>(left), static_cast<int>(right)));
    if (op == Less) return OID(l < r);
    return OID(left == right); // Compare
}

} // namespace

Definition::Definition(const Definition& other) { *this = other; }

Definition& Definition::operator=(const Definition& other) {
    // Without this check clear() would delete the nested definitions about to be copied from.
    if (this == &other) return *this;
    clear();
    for (int i = 0; i < other.size(); ++i) {
        // Nested elements are deep-copied through operator(), so each copy owns its own.
        if (const Definition* nested = other.nestedAt(i)) {
            (*this)(*nested);
        } else {
            (*this)(other.entry(i).value);
        }
    }
    return *this;
}

Definition::~Definition() { clear(); }

void Definition::clear() {
    for (int i = 0; i < size(); ++i) delete nestedAt(i);
    m_count = 0;
}

void Definition::append(const SDefEntry& entry) {
    if (m_count == m_capacity) {
        // Twice the room; the entries move out of the definition the first time.
        auto room = std::make_unique<SDefEntry[]>(2 * m_capacity);
        // For example the fifth append copies the four inline entries into a heap array of eight;
        // later growth replaces the heap array itself.
        std::copy(entries(), entries() + m_count, room.get());
        m_heap = std::move(room);
        m_capacity *= 2;
    }
    (m_heap ? m_heap.get() : m_inline)[m_count++] = entry;
}

Definition& Definition::operator()(const OID& element) {
    append(SDefEntry{0, element});
    return *this;
}

Definition& Definition::operator()(const Definition& nested) {
    append(SDefEntry{1, OID(static_cast<void*>(new Definition(nested)))});
    return *this;
}

const Definition* Definition::nestedAt(int i) const {
    const SDefEntry& e = entries()[i];
    return e.nested ? static_cast<const Definition*>(static_cast<void*>(e.value)) : nullptr;
}

OID Definition::Get(int i, const OID& object, const OID& key) const {
    if (i < 0 || i >= size()) return OID();
    if (const Definition* nested = nestedAt(i)) return nested->Evaluate(object, key, false);
    return entries()[i].value;
}

OID Definition::Evaluate(const OID& object, const OID& key, bool withoutLast) const {
    const int count = size() - (withoutLast ? 1 : 0);
    if (count <= 0) return OID();
    const SDefEntry* e = entries();
    OID cur = Get(0);
    int i = 1;
    // Example: [This, k, Add, 5] with a given object: cur starts as This and becomes the object, k
    // reads the object's k, and Add adds Get(3) = 5 and moves i to 4, ending the loop.
    while (i < count) {
        if (mayBeBuiltIn(cur)) cur = cur == This ? object : cur == All ? key : cur;
        OID arg = e[i].nested ? Get(i, object, key) : e[i].value;
        if (isSineOrCosine(cur)) {
            const float radians = static_cast<float>(arg) * DEGREES_TO_RADIANS;
            cur = OID(cur == device(DEV_MATH_SIN) ? std::sin(radians) : std::cos(radians));
            i += 1;
            continue;
        }
        if (mayBeBuiltIn(arg)) {
            if (isOperator(arg)) {
                // An operator with no right operand takes Null.
                cur = apply(arg, cur, Get(i + 1, object, key));
                i += 2;
                continue;
            }
            arg = arg == Star ? key : arg == This ? object : arg;
        }
        Object* o = Object::Find(cur);
        // Read is handed the object and key as context; with no object, a plain Get on the current
        // object is used.
        cur = object != Null ? o->Read(arg, object, key) : o->Get(arg);
        i += 1;
    }
    return cur;
}

void Definition::place(OID& target, OID& key) const {
    const int n = size();
    target = Get(0);
    // Each middle element is a key read from the object reached so far; with one element, the same
    // value is both target and key.
    for (int i = 1; i < n - 1; ++i) target = target.Get(Get(i));
    key = Get(n - 1);
}

bool Definition::Assign(const OID& value) const {
    if (size() == 0) return true;
    OID target, key;
    place(target, key);
    if (target == Null) return false;
    const OID v = value;
    target.Set(key, v);
    // An allocated value also gets a Parent attribute naming the object it was written into.
    if (v.isAllocated()) v.Set(Parent, target);
    return true;
}

bool Definition::Assign(const Definition& definition) const {
    if (size() == 0) return true;
    OID target, key;
    place(target, key);
    if (target == Null) return false;
    // The copy is handed to Define, which owns it from here.
    target.Define(key, new Definition(definition));
    return true;
}

int Definition::missingObject() const {
    OID at = Get(0);
    for (int i = 0; i < size() - 1; ++i) {
        // For example, with [a, b, c] where a exists and a.b is Null, i = 1 returns 1; the last
        // element is never followed.
        if (i > 0) at = at.Get(Get(i));
        if (at == Null) return i;
    }
    return -1;
}

Definition Definition::prefix(int count) const {
    Definition result;
    for (int i = 0; i < count && i < size(); ++i) {
        if (const Definition* nested = nestedAt(i)) {
            result(*nested);
        } else {
            result(entry(i).value);
        }
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, const Definition& definition) {
    for (int i = 0; i < definition.size(); ++i) {
        const SDefEntry& e = definition.entry(i);
        // Output looks like a(b)(c): the first element bare, each later one in parentheses, nested
        // ones printed recursively.
        if (i > 0) out << '(';
        if (e.nested) {
            out << *static_cast<const Definition*>(static_cast<void*>(e.value));
        } else {
            out << e.value;
        }
        if (i > 0) out << ')';
    }
    return out;
}

} // namespace tulve
