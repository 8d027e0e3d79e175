/*
 * Registers one object as the handler of the four arithmetic device numbers and enters each
 * number's name in the identifier index. OnGet converts both operands to double and returns the
 * result of that number's operation. The destructor clears the registrations.
 */
#include "math.h"

namespace tulve::devices {

namespace {

const char* const NAMES[] = {"DEV_MATH_ADD", "DEV_MATH_SUB", "DEV_MATH_DIV", "DEV_MATH_MUL"};

} // namespace

Math::Math() {
    for (int n = DEV_MATH_ADD; n <= DEV_MATH_MUL; ++n) Register(n, this);
    for (int n = DEV_MATH_ADD; n <= DEV_MATH_MUL; ++n) OID::AddIndex(device(n), NAMES[n - DEV_MATH_ADD]);
}

Math::~Math() {
    for (int n = DEV_MATH_ADD; n <= DEV_MATH_MUL; ++n) Register(n, nullptr);
}

OID Math::OnGet(int number, const OID& a, const OID& b) {
    const double l = static_cast<double>(a), r = static_cast<double>(b);
    switch (number) {
    case DEV_MATH_ADD: return OID(l + r);
    case DEV_MATH_SUB: return OID(l - r);
    case DEV_MATH_DIV: return OID(l / r);
    case DEV_MATH_MUL: return OID(l * r);
    }
    return OID();
}

} // namespace tulve::devices
