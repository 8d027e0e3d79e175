// Attribute access through an identifier: each operation is a small transaction program.
#include "definition.h"
#include "object.h"
#include "oid.h"
#include "ttx.h"

namespace tulve {

namespace {

const unsigned IMMEDIATE = ttx::RETURN_TO_POOL;
const unsigned QUEUED = ttx::QUEUE_WHEN_BUSY | ttx::RETURN_TO_POOL;
const uint8_t RESULT = 2; // the slot bound to the caller's result

// Runs a one-action program whose result lands in `result`. False when no
// transaction could be had, so the operation was dropped.
bool query(const OID& target, uint8_t op, const OID& key, OID& result) {
    ttx* t = ttx::New();
    if (!t) return false;
    t->Variable(RESULT, result);
    t->Begin(target);
    if (op == FIRST || op == NEXT || op == END) {
        t->Append(op, RESULT, ttx::OPERAND);
    } else {
        t->Append(op, ttx::OPERAND, RESULT, key);
    }
    t->building = 0;
    return t->Execute(IMMEDIATE);
}

void command(const OID& target, uint8_t op, const OID& key, const OID& value, unsigned flags) {
    ttx* t = ttx::New();
    if (!t) return;
    t->Begin(target);
    switch (op) {
    case SET:
        t->Append(LOAD, 0, ttx::OPERAND, value);
        t->Append(SET, ttx::OPERAND, 0, key);
        break;
    case DEFINE:
        t->Append(LOAD, 0, ttx::OPERAND, key);
        t->Append(DEFINE, 0, ttx::OPERAND, value);
        break;
    case NOTIFY: t->Append(NOTIFY, ttx::OPERAND, ttx::OPERAND, key); break;
    case SETHANDLER: t->Append(SETHANDLER, ttx::OPERAND, ttx::OPERAND, value); break;
    }
    t->building = 0;
    t->Execute(flags);
}

void define(const OID& target, const OID& key, Definition* definition, unsigned flags) {
    if (target == Null) {
        delete definition; // the store owns it, and drops it with the operation
        return;
    }
    ttx* t = ttx::New();
    if (!t) {
        delete definition;
        return;
    }
    t->Begin(target);
    t->Append(LOAD, 0, ttx::OPERAND, key);
    t->Append(DEFINE, 0, ttx::OPERAND, OID(static_cast<void*>(definition)));
    t->building = 0;
    t->Execute(flags);
}

} // namespace

bool OID::allocateIfNull() {
    if (*this == Null) *this = Create();
    return *this != Null;
}

OID OID::Get(const OID& key) const {
    // With nothing queued ahead, a read transaction would run nothing before its
    // own lookup: answering straight from the store has the same result and effects.
    if (ttx::Quiescent()) return Object::Find(*this)->Get(key);
    OID result;
    query(*this, GET, key, result);
    return result;
}

OID OID::operator[](const char* name) const { return Get(OID(name)); }

void OID::Set(const OID& key, const OID& value) {
    if (allocateIfNull()) static_cast<const OID&>(*this).Set(key, value);
}

void OID::Set(const OID& key, const OID& value) const {
    if (*this != Null) command(*this, SET, key, value, QUEUED);
}

void OID::Define(const OID& key, Definition* definition) {
    allocateIfNull();
    define(*this, key, definition, IMMEDIATE);
}

void OID::Define(const OID& key, Definition* definition) const { define(*this, key, definition, QUEUED); }

Definition* OID::GetDefinition(const OID& key) const {
    OID result;
    query(*this, GETDEF, key, result);
    return static_cast<Definition*>(static_cast<void*>(result));
}

void OID::Notify(const OID& key) const {
    if (*this != Null) command(*this, NOTIFY, key, OID(), QUEUED);
}

OID OID::First() const {
    OID result;
    query(*this, FIRST, OID(), result);
    return result;
}

OID OID::Next() const {
    OID result;
    query(*this, NEXT, OID(), result);
    return result;
}

void OID::SetTriggerable(Triggerable* handler) {
    if (allocateIfNull()) static_cast<const OID&>(*this).SetTriggerable(handler);
}

void OID::SetTriggerable(Triggerable* handler) const {
    if (*this != Null) command(*this, SETHANDLER, OID(), OID(static_cast<void*>(handler)), IMMEDIATE);
}

Definition OID::operator()(const OID& element) const {
    Definition d;
    d(*this)(element);
    return d;
}

Definition OID::operator()(const Definition& nested) const {
    Definition d;
    d(*this)(nested);
    return d;
}

} // namespace tulve
