// Attribute access through an identifier: each operation is a small transaction program.
#include "definition.h"
#include "object.h"
#include "oid.h"
#include "ttx.h"

namespace tulve {

namespace {

const uint8_t RESULT = 2; // the slot a query's result lands in

// Runs a one-action program and reads its result. False when no transaction could
// be had, so the operation was dropped.
bool query(const OID& target, uint8_t op, const OID& key, OID& result) {
    ttx::Lease t;
    if (!t) return false;
    t->Begin(target);
    if (op == FIRST || op == NEXT || op == END) {
        t->Append(op, RESULT, ttx::OPERAND);
    } else {
        t->Append(op, ttx::OPERAND, RESULT, key);
    }
    t->EndBuilding();
    const bool ran = t.Execute();
    result = t->value(RESULT);
    return ran;
}

// Writes run now, or after the work under way when the store is busy (queued);
// the non-const forms of Define and SetTriggerable run now even when busy.
void command(const OID& target, uint8_t op, const OID& key, const OID& value, bool queued) {
    ttx::Lease t;
    if (!t) {
        if (op == DEFINE) delete static_cast<Definition*>(static_cast<void*>(value)); // dropped with the operation
        return;
    }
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
    t->EndBuilding();
    if (queued) {
        t.Queue();
    } else {
        t.Execute();
    }
}

void define(const OID& target, const OID& key, Definition* definition, bool queued) {
    if (target == Null) {
        delete definition; // the store owns it, and drops it with the operation
        return;
    }
    command(target, DEFINE, key, OID(static_cast<void*>(definition)), queued);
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
    if (*this == Null) return;
    if (ttx::depth() != 0 || !ttx::Quiescent()) {
        command(*this, SET, key, value, true);
        return;
    }
    // With the store idle, a queued write would run at once and then whatever it set
    // off: doing both here has the same effects without a transaction.
    ttx::enterProcessor();
    Object::Find(*this)->Set(key, value);
    ttx::ProcessTransactions(nullptr);
    ttx::leaveProcessor();
}

void OID::Define(const OID& key, Definition* definition) {
    allocateIfNull();
    define(*this, key, definition, false);
}

void OID::Define(const OID& key, Definition* definition) const { define(*this, key, definition, true); }

Definition* OID::GetDefinition(const OID& key) const {
    OID result;
    query(*this, GETDEF, key, result);
    return static_cast<Definition*>(static_cast<void*>(result));
}

void OID::Notify(const OID& key) const {
    if (*this != Null) command(*this, NOTIFY, key, OID(), true);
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
    if (*this != Null) command(*this, SETHANDLER, OID(), OID(static_cast<void*>(handler)), false);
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
