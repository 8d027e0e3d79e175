/*
 * Implements the four-word identifier: encodings of numbers, characters and pointers, parsing from
 * script text and conversion back, fresh identifiers from registered ranges, and a name index.
 * Names live in a fixed hash table of linked entries. A reverse index, kept as attributes of one
 * store object, maps an identifier to its name's bucket so that printing can find the name. Names
 * made while the store is down get no reverse entry and print as raw words. Init installs the
 * built-in names, and Final forgets all names and ranges.
 */
#include "oid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "diagnostics.h"
#include "object.h"

namespace tulve {

namespace {

const int RANGES = 10;
// The name table never resizes, so its chains lengthen as names are added.
const int INDEX_BUCKETS = 20000;
const int NAME_BYTES = 50;  // including the terminating zero
const int FIELD_CHARS = 27; // of one "<a:b:c:d>" field

// A block of identifiers for Create: next is the one to hand out, and count is how many remain.
struct Range {
    OID next;
    int64_t count = 0;
};

struct SIndexEntry {
    SIndexEntry* next;
    OID id;
    char name[NAME_BYTES];
};

Range rangetable[RANGES];
int currange = 0;
SIndexEntry* indexes[INDEX_BUCKETS];
// Each insertion advances it, AddIndex's included, so the numbers given to new names skip those.
int curindex = 0;
OID _revindex;

// sdbm over the bytes as signed chars; names are cut to NAME_BYTES - 1 bytes.
uint32_t nameHash(const char* name) {
    uint32_t h = 0;
    for (int i = 0; i < NAME_BYTES - 1 && name[i]; ++i) {
        const int32_t c = static_cast<signed char>(name[i]);
        // Computes h * 65599 + c modulo 2^32. For example, "ab" gives 98 + 97 * 65599 = 6363201.
        h = static_cast<uint32_t>(c) + (h << 6) + (h << 16) - h;
    }
    return h;
}

int bucketOf(const char* name) { return static_cast<int>(nameHash(name) % INDEX_BUCKETS); }

// The reverse index (identifier to bucket) is the store's own bookkeeping, which no script can
// name: it is read and written on its object directly. Through transactions, printing a name
// in the middle of an operation would first run all the work queued ahead of it.
// None while the store is down.
Object* reverseIndex() {
    if (!Object::initialised) return nullptr;
    // When Create finds no range left, _revindex stays Null and there is no reverse index.
    if (_revindex == Null) _revindex = OID::Create();
    return _revindex == Null ? nullptr : Object::Find(_revindex);
}

SIndexEntry* findName(int bucket, const char* name) {
    for (SIndexEntry* e = indexes[bucket]; e; e = e->next) {
        // Compares only the first 49 bytes, matching the cut made on insertion.
        if (std::strncmp(e->name, name, NAME_BYTES - 1) == 0) return e;
    }
    return nullptr;
}

SIndexEntry* insertName(int bucket, const OID& id, const char* name) {
    auto* e = new SIndexEntry{indexes[bucket], id, {}};
    std::strncpy(e->name, name, NAME_BYTES - 1);
    e->name[NAME_BYTES - 1] = 0;
    indexes[bucket] = e;
    ++curindex;
    // Records the identifier's bucket so that LookupIndex(const OID&) can walk just that chain.
    if (Object* reverse = reverseIndex()) reverse->Set(id, OID(bucket));
    return e;
}

// Adds one as to a 128-bit number, with d least significant; a word at its maximum wraps to 0 and
// carries. For example, d at its maximum with c = 5 gives d = 0 and c = 6.
void advance(OID& id) {
    uint32_t* words[4] = {&id.d, &id.c, &id.b, &id.a};
    for (uint32_t* w : words) {
        if (*w != std::numeric_limits<uint32_t>::max()) {
            ++*w;
            return;
        }
        *w = 0;
    }
}

// Truncation toward zero that saturates instead of trapping on NaN or overflow.
int truncate(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

bool invalidFirst(char c) {
    switch (c) {
    case 0: case '\t': case '\n': case ' ': case '#': case '%': case '(': case ')':
    case ',': case ':': case '=': case '[': case ']': case '{': case '}': return true;
    default: return false;
    }
}

// A whole number of at most nine decimal digits, as most numbers in scripts are, read without
// the general conversion; false for anything else (a leading 0 reads as octal, 0x as hex, a '.'
// as a float, and longer numbers are held to the int range), which is left to it.
bool plainDecimal(const char* text, int& value) {
    // For example, "-42" gives -42, while "007", "12.5" and the ten digits "1234567890" fall
    // through; a lone "0" is read here.
    const bool negative = *text == '-';
    const char* digit = text + (negative ? 1 : 0);
    if (digit[0] == '0' && digit[1] != 0) return false;
    const int MOST_DIGITS = 9;
    int n = 0, count = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        // Nine digits cannot overflow an int.
        if (++count > MOST_DIGITS) return false;
        n = n * 10 + (*digit - '0');
    }
    if (*digit != 0 || count == 0) return false;
    value = negative ? -n : n;
    return true;
}

} // namespace

OID::OID(float f) {
    // Only positive infinity maps to Infinity; NaN and negative infinity keep their bits like any
    // other float.
    if (std::isinf(f) && f > 0) {
        *this = Infinity;
        return;
    }
    c = 2;
    std::memcpy(&d, &f, sizeof f);
}

OID::OID(double x) {
    if (std::isinf(x) && x > 0) {
        *this = Infinity;
        return;
    }
    b = 1;
    uint32_t words[2];
    std::memcpy(words, &x, sizeof x);
    c = words[0];
    d = words[1];
}

OID::OID(bool v) : OID(v ? True : False) {}

OID::OID(void* p) : b(2) {
    const auto bits = reinterpret_cast<uintptr_t>(p);
    // The high 32 bits go in c and the low 32 in d.
    c = static_cast<uint32_t>(static_cast<uint64_t>(bits) >> 32);
    d = static_cast<uint32_t>(bits);
}

OID::OID(const char* text) {
    const char first = text ? text[0] : 0;
    // After the error, the identifier keeps its default value.
    if (invalidFirst(first)) {
        Diagnostics::error(std::string("Invalid identifier \"") + (text ? text : "") + "\"");
        return;
    }
    // The character after the quote; a closing quote is not checked.
    if (first == '\'') {
        *this = FromChar(text[1]);
    } else if (first == '-' || (first >= '0' && first <= '9')) {
        int whole = 0;
        if (plainDecimal(text, whole)) {
            *this = OID(whole);
        } else if (std::strchr(text, '.')) {
            *this = OID(static_cast<float>(std::strtod(text, nullptr)));
        } else {
            // Base 0 reads octal and hex, clamped to int32. For example, "0x10" gives 16 and
            // "99999999999" gives 2147483647.
            long n = std::strtol(text, nullptr, 0);
            n = std::max<long>(std::min<long>(n, std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::min());
            *this = OID(static_cast<int>(n));
        }
    } else if (first == '<') {
        RawOIDString(text);
    } else {
        *this = *LookupIndex(text);
    }
}

OID::operator int() const {
    // Floats and doubles truncate toward zero, saturating at the int range; other kinds give 0.
    if (isInt() || isChar()) return static_cast<int32_t>(d);
    if (isFloat()) return truncate(toFloatBits());
    if (isDouble()) return truncate(toDoubleBits());
    return 0;
}

OID::operator float() const {
    if (isInt() || isChar()) return static_cast<float>(static_cast<int32_t>(d));
    if (isFloat()) return toFloatBits();
    if (isDouble()) return static_cast<float>(toDoubleBits());
    // Only this conversion has a case for True; the int and double conversions have none.
    if (*this == True) return 1.0f;
    if (*this == Infinity) return std::numeric_limits<float>::infinity();
    return 0.0f;
}

OID::operator double() const {
    if (isInt() || isChar()) return static_cast<int32_t>(d);
    if (isFloat()) return toFloatBits();
    if (isDouble()) return toDoubleBits();
    if (*this == Infinity) return std::numeric_limits<double>::infinity();
    return 0.0;
}

OID::operator char() const {
    if (isInt() || isChar()) return static_cast<char>(d & 0xff);
    if (isFloat()) return static_cast<char>(static_cast<uint32_t>(truncate(toFloatBits())) & 0xff);
    if (isDouble()) return static_cast<char>(static_cast<uint32_t>(truncate(toDoubleBits())) & 0xff);
    // '@' stands for identifiers that are neither numbers nor characters.
    return '@';
}

OID::operator void*() const {
    if (!isPointer()) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>((static_cast<uint64_t>(c) << 32) | d));
}

// True, a float of at least 1 or a positive int; anything else is false. For example, 0.5f is
// false and 2 is true.
OID::operator bool() const {
    if (*this == True) return true;
    if (isFloat()) return toFloatBits() >= 1.0f;
    if (isInt()) return static_cast<int32_t>(d) > 0;
    return false;
}

float OID::toFloatBits() const {
    float f;
    std::memcpy(&f, &d, sizeof f);
    return f;
}

double OID::toDoubleBits() const {
    uint32_t words[2] = {c, d};
    double x;
    std::memcpy(&x, words, sizeof x);
    return x;
}

// Takes from the first range with any identifiers left, so each range is used up before the next;
// with none left the default identifier is returned.
OID OID::Create() {
    for (Range& r : rangetable) {
        if (r.count == 0) continue;
        OID result = r.next;
        --r.count;
        advance(r.next);
        return result;
    }
    return OID();
}

void OID::Register(const OID& first, int64_t count) {
    if (currange >= RANGES) return; // the table is full; the range is not used
    rangetable[currange++] = Range{first, count};
}

const OID* OID::LookupIndex(const char* name) {
    const int bucket = bucketOf(name);
    if (SIndexEntry* e = findName(bucket, name)) return &e->id;
    // Numbered by curindex before insertName advances it.
    const OID id(0, 0, 4, static_cast<uint32_t>(curindex));
    SIndexEntry* e = insertName(bucket, id, name);
    // Names that differ only after the cut are one name: say so when it is made.
    if (std::strlen(name) >= NAME_BYTES) {
        Diagnostics::warning("Name longer than " + std::to_string(NAME_BYTES - 1) + " bytes cut to \"" + e->name + "\"");
    }
    return &e->id;
}

const char* OID::LookupIndex(const OID& id) {
    const Object* reverse = reverseIndex();
    // Finds the bucket through the reverse index, then walks that chain comparing identifiers; an
    // identifier with no entry gives no name.
    const OID bucket = reverse ? reverse->Get(id) : OID();
    if (!bucket.isInt()) return nullptr;
    const int b = static_cast<int>(bucket);
    if (b < 0 || b >= INDEX_BUCKETS) return nullptr;
    for (SIndexEntry* e = indexes[b]; e; e = e->next) {
        if (e->id == id) return e->name;
    }
    return nullptr;
}

void OID::AddIndex(const OID& id, const char* name) {
    const int bucket = bucketOf(name);
    // A name already indexed keeps its first identifier, and the call does nothing.
    if (findName(bucket, name)) return;
    insertName(bucket, id, name);
}

void OID::Init() {
    // When the store is up, "this" and "." both record This; the later one's bucket wins in the
    // reverse index, so This prints as ".".
    const struct {
        OID id;
        const char* name;
    } builtins[] = {
        {Null, "null"},   {Global, "global"},   {Local, "local"}, {QEN, "qen"},         {This, "this"},
        {This, "."},      {True, "true"},       {False, "false"}, {Infinity, "infinity"}, {All, "*"},
        {Parent, ".."},   {Indexes, "indexes"}, {Size, "size"},   {Add, "add"},         {Sub, "sub"},
        {Div, "div"},     {Mul, "mul"},         {Less, "less"},   {Compare, "compare"}, {Mod, "mod"},
        {device(DEV_MATH_SIN), "DEV_MATH_SIN"}, {device(DEV_MATH_COS), "DEV_MATH_COS"},
    };
    for (const auto& b : builtins) AddIndex(b.id, b.name);
}

// Forgets every name and range, so that a database initialised again starts afresh.
void OID::Final() {
    for (SIndexEntry*& head : indexes) {
        while (head) {
            SIndexEntry* next = head->next;
            delete head;
            head = next;
        }
    }
    curindex = 0;
    // The next name inserted makes a new reverse index.
    _revindex = OID();
    // Ranges must be registered again before Create can hand out identifiers.
    for (Range& r : rangetable) r = Range{};
    currange = 0;
}

// Reads "<a:b:c:d>" after skipping the first character. Each field runs to its separator and atoi
// reads it, so "<1:2:3:4>" sets a = 1 through d = 4. A missing separator leaves the default
// identifier.
void OID::RawOIDString(const char* text) {
    uint32_t* words[4] = {&a, &b, &c, &d};
    const char ends[4] = {':', ':', ':', '>'};
    const char* p = (text && *text) ? text + 1 : text;
    for (int i = 0; i < 4; ++i) {
        char field[FIELD_CHARS + 1];
        int n = 0;
        while (p && *p && *p != ends[i]) {
            // Characters past 27 in one field are skipped.
            if (n < FIELD_CHARS) field[n++] = *p;
            ++p;
        }
        if (!p || *p != ends[i]) {
            *this = OID();
            return;
        }
        field[n] = 0;
        *words[i] = static_cast<uint32_t>(std::atoi(field));
        ++p;
    }
}

const char* OID::ToString(char* buffer, int size) const {
    // A buffer under 10 bytes gives null.
    if (!buffer || size < 10) return nullptr;
    if (isInt()) {
        std::snprintf(buffer, size, "%d", static_cast<int32_t>(d));
    } else if (isFloat() || isDouble()) {
        // Uses size - 9 significant digits; for example, a 32-byte buffer prints up to 23.
        std::snprintf(buffer, size, "%.*g", size - 9, isFloat() ? toFloatBits() : toDoubleBits());
    } else if (isChar()) {
        std::snprintf(buffer, size, "'%c'", static_cast<char>(d));
    } else if (const char* name = LookupIndex(*this)) {
        std::snprintf(buffer, size, "%s", name);
    } else {
        std::snprintf(buffer, size, "<%d:%d:%d:%d>", static_cast<int32_t>(a), static_cast<int32_t>(b),
                      static_cast<int32_t>(c), static_cast<int32_t>(d));
    }
    return buffer;
}

std::ostream& operator<<(std::ostream& out, const OID& id) {
    if (id.isInt()) {
        const auto base = out.flags() & std::ios::basefield;
        // Octal and hex print the unsigned word, so -1 shows as ffffffff in hex.
        if (base == std::ios::oct || base == std::ios::hex) return out << id.d;
        return out << static_cast<int32_t>(id.d);
    }
    // Floats and doubles both print as double.
    if (id.isFloat() || id.isDouble()) return out << static_cast<double>(id);
    if (id.isChar()) return out << '\'' << static_cast<char>(id.d) << '\'';
    if (const char* name = OID::LookupIndex(id)) return out << name;
    return out << '<' << id.a << ':' << id.b << ':' << id.c << ':' << id.d << '>';
}

} // namespace tulve
