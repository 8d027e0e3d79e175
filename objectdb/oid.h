// The 128-bit identifier: names objects and keys, and carries every value.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace tulve {

class Definition;
class Triggerable;

// Names and values share four 32-bit words. A nonzero a marks an allocated object. With a and b
// both zero, c picks a small kind and d holds its payload; b alone picks double (1) or pointer
// (2).
class OID {
public:
    uint32_t a = 0, b = 0, c = 0, d = 0;

    constexpr OID() = default;
    constexpr OID(uint32_t wa, uint32_t wb, uint32_t wc, uint32_t wd) : a(wa), b(wb), c(wc), d(wd) {}
    // a and b keep their zero defaults and c = 1 makes isInt hold. d keeps the two's-complement
    // bits, so OID(-1) has d = 4294967295.
    OID(int n) : c(1), d(static_cast<uint32_t>(n)) {}
    OID(float f);
    OID(double x);
    OID(bool v);
    OID(void* p);
    OID(const char* text);
    // The character kind; the code is sign-extended from a signed char.
    static OID FromChar(char ch) {
        // Casting to signed char first makes a byte above 127 negative before it widens. So '\xFF'
        // is stored with d = 0xFFFFFFFF, not 255.
        return OID(0, 0, 3, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch))));
    }

    // Kinds, decided by the words alone.
    bool isInt() const { return a == 0 && b == 0 && c == 1; }
    // Each of the c-coded kinds needs b == 0, so a value with b == 1 is a double whatever c holds.
    bool isFloat() const { return a == 0 && b == 0 && c == 2; }
    bool isChar() const { return a == 0 && b == 0 && c == 3; }
    bool isName() const { return a == 0 && b == 0 && c == 4; }
    bool isDevice() const { return a == 0 && b == 0 && c == 5; }
    // Only a and b are tested here; c and d may hold anything and the value still counts as a
    // double.
    bool isDouble() const { return a == 0 && b == 1; }
    bool isPointer() const { return a == 0 && b == 2; }
    // Any nonzero a is enough, and every kind test above needs a == 0, so an allocated identifier
    // never passes them.
    bool isAllocated() const { return a != 0; }

    // Conversions, never failing.
    explicit operator int() const;
    explicit operator float() const;
    explicit operator double() const;
    explicit operator char() const;
    explicit operator void*() const;
    explicit operator bool() const;
    // Each to* helper only forwards to the matching explicit conversion operator.
    int toInt() const { return static_cast<int>(*this); }
    float toFloat() const { return static_cast<float>(*this); }
    double toDouble() const { return static_cast<double>(*this); }
    char toChar() const { return static_cast<char>(*this); }
    void* toPointer() const { return static_cast<void*>(*this); }
    bool toBool() const { return static_cast<bool>(*this); }

    // Equality ignores word b; ordering uses all four words.
    constexpr bool operator==(const OID& o) const { return a == o.a && c == o.c && d == o.d; }
    // Since b is skipped, OID(0,1,1,5) == OID(0,0,1,5) holds, although operator< puts the second
    // before the first.
    constexpr bool operator!=(const OID& o) const { return !(*this == o); }
    // Words are compared in the order a, b, c, d, so every allocated identifier (a != 0) sorts
    // after every unallocated value.
    constexpr bool operator<(const OID& o) const {
        if (a != o.a) return a < o.a;
        if (b != o.b) return b < o.b;
        if (c != o.c) return c < o.c;
        return d < o.d;
    }
    constexpr bool operator<=(const OID& o) const { return !(o < *this); }

    // Allocation of fresh object identifiers.
    static OID Create();
    static void Register(const OID& first, int64_t count);

    // The name index.
    static const OID* LookupIndex(const char* name);
    static const char* LookupIndex(const OID& id);
    static void AddIndex(const OID& id, const char* name);
    static void Init();
    static void Final();

    // Text forms.
    void RawOIDString(const char* text);
    const char* ToString(char* buffer, int size) const;

    // Attribute access (the store); writes on a non-const Null allocate a fresh object first.
    OID Get(const OID& key) const;
    OID operator[](const OID& key) const { return Get(key); }
    OID operator[](const char* name) const;
    void Set(const OID& key, const OID& value);
    void Set(const OID& key, const OID& value) const;
    // The value goes through the OID constructor for T, so set(key, 3) stores OID(0,0,1,3).
    template <typename T> void set(const OID& key, T value) { Set(key, OID(value)); }
    template <typename T> void set(const OID& key, T value) const { Set(key, OID(value)); }
    void Define(const OID& key, Definition* definition);
    void Define(const OID& key, Definition* definition) const;
    Definition* GetDefinition(const OID& key) const;
    void Notify(const OID& key) const;
    OID First() const;
    OID Next() const;
    // End is the all-zero value, the same as Null.
    OID End() const { return OID(); }
    void SetTriggerable(Triggerable* handler);
    void SetTriggerable(Triggerable* handler) const;

    // Paths: x(e) is the definition [x, e].
    Definition operator()(const OID& element) const;
    Definition operator()(const Definition& nested) const;

private:
    bool allocateIfNull();
    float toFloatBits() const;
    double toDoubleBits() const;
};

std::ostream& operator<<(std::ostream& out, const OID& id);

// Built-in constants.
inline constexpr OID Null{0, 0, 0, 0};
// Each constant has a, b and c zero, so none passes isAllocated or any kind test, and each is told
// apart by d alone.
inline constexpr OID Global{0, 0, 0, 1};
// Local and QEN share the value 2 and compare equal, so either name works wherever the other is
// expected.
inline constexpr OID Local{0, 0, 0, 2};
inline constexpr OID QEN{0, 0, 0, 2};
inline constexpr OID This{0, 0, 0, 3};
inline constexpr OID True{0, 0, 0, 4};
inline constexpr OID False{0, 0, 0, 5};
inline constexpr OID Infinity{0, 0, 0, 6};
// Star and All share 7 in the same way.
inline constexpr OID Star{0, 0, 0, 7};
inline constexpr OID All{0, 0, 0, 7};
inline constexpr OID Parent{0, 0, 0, 8};
inline constexpr OID Indexes{0, 0, 0, 9};
inline constexpr OID Size{0, 0, 0, 10};
// The operator constants also have c == 0, so they are not devices even though their numbers could
// look like device numbers.
inline constexpr OID Add{0, 0, 0, 100};
inline constexpr OID Sub{0, 0, 0, 101};
inline constexpr OID Div{0, 0, 0, 102};
inline constexpr OID Mul{0, 0, 0, 103};
inline constexpr OID Less{0, 0, 0, 104};
inline constexpr OID Compare{0, 0, 0, 105};
inline constexpr OID Mod{0, 0, 0, 106};

// Device identifiers.
inline constexpr int DEV_MATH_ADD = 1;
inline constexpr int DEV_MATH_SUB = 2;
inline constexpr int DEV_MATH_DIV = 3;
inline constexpr int DEV_MATH_MUL = 4;
inline constexpr int DEV_MATH_SIN = 5;
inline constexpr int DEV_MATH_COS = 6;
// Sets c to 5 so that isDevice holds, e.g. device(DEV_MATH_SIN) is OID(0,0,5,5).
inline constexpr OID device(int number) { return OID(0, 0, 5, static_cast<uint32_t>(number)); }

} // namespace tulve
