/*
 * Runs store operations as small programs of actions against one object. The transactions come
 * from a pool that grows on demand and never shrinks. New pops a free one and clears the slots its
 * last user touched; the caller appends actions and calls Execute, which queues the program and
 * runs the processor. ProcessTransactions drains the work queue first in, first out, moves one
 * idle transaction over only when work is empty, and returns processor-owned transactions to the
 * pool. Interrupt empties the work queue, and the stream operators write and read a program as
 * text counts and raw bytes.
 */
#include "ttx.h"

#include <iostream>

#include "definition.h"
#include "diagnostics.h"
#include "object.h"

namespace tulve {

namespace {

// Every transaction ever made (for Final) and the free ones (a stack, as long as
// `all`, so that returning one never allocates).
std::vector<ttx*> all;
std::vector<ttx*> pool;
int pooltop = 0; // free transactions: pool[0 .. pooltop)
bool pooled = false;
int most = ttx::MAX_TRANSACTIONS;
// Operations opened with beginOperation and not yet ended.
int operations = 0;


// Actions read from a stream into one transaction stop at this many, whatever count the stream
// gives.
const int MAX_STREAM_ACTIONS = 4096;

} // namespace

ttx::List ttx::s_work, ttx::s_idle;

// The new transaction goes straight to the caller, and the pool stack grows with all so that its
// later release has room.
ttx* ttx::grow() {
    auto* t = new ttx;
    all.push_back(t);
    pool.resize(all.size());
    return t;
}

ttx* ttx::New() {
    if (!pooled) return nullptr;
    if (pooltop == 0) {
        if (static_cast<int>(all.size()) < most) return grow();
        Diagnostics::error("transaction pool exhausted: " + std::to_string(all.size()) +
                           " transactions taken; queued work interrupted");
        // Interrupt returns the processor's queued transactions to the pool, which may free one to
        // take.
        Interrupt();
        if (pooltop == 0) return nullptr;
    }
    ttx* t = pool[--pooltop];
    // A binding left by an earlier user would point into a stack frame long gone, and a
    // value it left would read as this user's result.
    for (int slot = 0; t->m_touched; ++slot, t->m_touched >>= 1) {
        if (t->m_touched & 1) t->m_slots[slot] = Slot{};
    }
    return t;
}

void ttx::appendLonger(const TTXAction& action) {
    // The fourth action first copies the three inline ones into m_longer; from then on action
    // reads m_longer, because m_count exceeds INLINE_ACTIONS.
    if (m_count == INLINE_ACTIONS) m_longer.assign(m_inline, m_inline + INLINE_ACTIONS);
    m_longer.push_back(action);
    ++m_count;
}

void ttx::release() {
    if (pooltop < static_cast<int>(pool.size())) pool[pooltop++] = this;
}

void ttx::enqueue(ttx* t, bool idle) {
    List& q = idle ? s_idle : s_work;
    t->m_next = nullptr;
    if (q.tail) {
        q.tail->m_next = t;
    } else {
        q.head = t;
    }
    q.tail = t;
    t->m_queued = true;
}

ttx* ttx::dequeue(List& q) {
    ttx* t = q.head;
    if (!t) return nullptr;
    q.head = t->m_next;
    if (!q.head) q.tail = nullptr;
    t->m_queued = false;
    return t;
}

void ttx::unlink() {
    // Searches only the queue its flags select and does nothing when it is not found there.
    List& q = (m_flags & IDLE) ? s_idle : s_work;
    ttx* prev = nullptr;
    for (ttx* t = q.head; t; prev = t, t = t->m_next) {
        if (t != this) continue;
        (prev ? prev->m_next : q.head) = m_next;
        if (q.tail == this) q.tail = prev;
        m_queued = false;
        return;
    }
}

bool ttx::Execute(unsigned executeFlags) {
    // A program marked bad while building, as by a slot number out of range, is never queued.
    if (m_status != READY) {
        if (executeFlags & RETURN_TO_POOL) release();
        return false;
    }
    m_flags = executeFlags;
    enqueue(this, m_flags & IDLE);
    // Inside a processor run, the program is left queued for that run to reach and release.
    if ((m_flags & QUEUE_WHEN_BUSY) && s_depth != 0) return true;
    const bool ok = ProcessTransactions(this);
    // A processor stopped by a broken transaction may have left this one queued.
    if (m_queued) unlink();
    if (m_flags & RETURN_TO_POOL) release();
    return ok;
}

bool ttx::Quiescent() { return pooled && !s_work.head && !s_idle.head; }

void ttx::enterProcessor() {
    if (s_depth == 0 && operations == 0) ++s_epoch;
    ++s_depth;
}

void ttx::leaveProcessor() {
    if (s_depth > 0) --s_depth;
}

void ttx::beginOperation() {
    if (s_depth == 0 && operations == 0) ++s_epoch;
    ++operations;
}

void ttx::endOperation() {
    if (operations > 0) --operations;
}

bool ttx::ProcessTransactions(ttx* self) {
    enterProcessor();
    for (;;) {
        if (!s_work.head) {
            if (!s_idle.head) break;
            // The idle queue feeds the work queue one transaction at a time, and only once work is
            // empty.
            enqueue(dequeue(s_idle), false);
        }
        ttx* q = dequeue(s_work);
        const bool ok = q->run();
        // The caller's own transaction is not released here: Execute releases it when
        // RETURN_TO_POOL asks.
        if ((q->m_flags & QUEUE_WHEN_BUSY) && q != self) q->release();
        // A failed program stops processing, and what is queued behind it stays queued.
        if (!ok) {
            leaveProcessor();
            return false;
        }
        // A nested run returns once its own program has run and leaves the rest to the outer run;
        // the outermost run drains both queues.
        if (q == self && s_depth > 1) {
            leaveProcessor();
            return true;
        }
    }
    leaveProcessor();
    return true;
}

OID& ttx::place(uint8_t selector, TTXAction& action) {
    if (selector == OPERAND) return action.operand;
    Slot& s = m_slots[selector];
    // A bound slot reads the caller's variable at the slot's index, so NEXTINDEX steps through
    // consecutive variables.
    return s.bound ? s.bound[s.index] : s.value;
}

bool ttx::validSelector(uint8_t selector) { return selector == OPERAND || selector < SLOTS; }

bool ttx::run() {
    Object* target = Object::Find(m_object);
    // Actions may be appended by nobody while running, but they are read by index so
    // that a handler reusing this transaction can never invalidate an iterator.
    for (size_t i = 0; i < m_count; ++i) {
        TTXAction& act = *action(i);
        // Selectors are checked action by action, so a bad one stops the program after the actions
        // before it have been applied.
        if (!validSelector(act.x) || !validSelector(act.y)) {
            Diagnostics::error("transaction with a bad slot (" + std::to_string(act.x) + ", " + std::to_string(act.y) + ")");
            m_status = BAD_SLOT;
            return false;
        }
        switch (act.op) {
        case NOP: Diagnostics::warning("transaction with an empty action"); break;
        case LOAD: place(act.x, act) = place(act.y, act); break;
        case SETINDEX:
            if (act.x < SLOTS) m_slots[act.x].index = static_cast<uint16_t>(static_cast<int>(act.operand));
            break;
        case NEXTINDEX:
            if (act.x < SLOTS) ++m_slots[act.x].index;
            break;
        case GET: place(act.y, act) = target->Get(place(act.x, act)); break;
        case SET: target->Set(place(act.x, act), place(act.y, act)); break;
        case DEFINE:
            target->Define(place(act.x, act), static_cast<Definition*>(static_cast<void*>(place(act.y, act))));
            break;
        // Definition pointers travel through slots inside OIDs; DEFINE reads back the kind of
        // value GETDEF stores.
        case GETDEF: place(act.y, act) = OID(static_cast<void*>(target->GetDefinition(place(act.x, act)))); break;
        case NOTIFY: target->Notify(place(act.x, act)); break;
        case SETHANDLER: target->SetHandler(static_cast<Triggerable*>(static_cast<void*>(act.operand))); break;
        case FIRST: place(act.x, act) = target->First(); break;
        case NEXT: place(act.x, act) = target->Next(); break;
        case END: place(act.x, act) = OID(); break;
        default:
            Diagnostics::error("transaction with an unknown action (" + std::to_string(act.op) + ")");
            m_status = BAD_ACTION;
            return false;
        }
    }
    return true;
}

void ttx::Interrupt() {
    // The queue is reversed in place, so that the last queued goes back first.
    ttx* reversed = nullptr;
    while (ttx* t = dequeue(s_work)) {
        t->m_next = reversed;
        reversed = t;
    }
    // Those without bit 0 belong to a caller, which returns them.
    while (ttx* t = reversed) {
        reversed = t->m_next;
        t->m_next = nullptr;
        // Only transactions flagged QUEUE_WHEN_BUSY go back to the pool; the idle queue is left as
        // it is.
        if (t->m_flags & QUEUE_WHEN_BUSY) t->release();
    }
}

int ttx::made() { return static_cast<int>(all.size()); }

int ttx::available() { return pooltop; }

void ttx::limit(int mostTransactions) { most = mostTransactions; }

void ttx::Init() {
    all.clear();
    // All POOL_SIZE transactions start free; the epoch is not reset.
    for (int i = 0; i < POOL_SIZE; ++i) all.push_back(new ttx);
    pool = all;
    pooltop = POOL_SIZE;
    most = MAX_TRANSACTIONS;
    operations = 0;
    s_depth = 0;
    s_work = List{};
    s_idle = List{};
    pooled = true;
}

void ttx::Final() {
    for (ttx* t : all) delete t;
    all.clear();
    pool.clear();
    pooltop = 0;
    operations = 0;
    s_depth = 0;
    s_work = List{};
    s_idle = List{};
    pooled = false;
}

void ttx::PrintTXQueue() {
    // By index: naming an operand may grow the pool.
    for (size_t i = 0; i < all.size(); ++i) {
        const ttx* t = all[i];
        // A released transaction keeps its count, so free ones that once held a program are listed
        // too.
        if (t->m_count == 0) continue;
        // Copied: naming the operand reads the store, which may take this very
        // transaction from the pool and rebuild its actions.
        const TTXAction first = *t->action(0);
        std::cerr << "ttx: " << int(first.op) << " oid=" << first.operand << "\n";
    }
}

std::ostream& operator<<(std::ostream& out, const TTXAction& action) {
    out << static_cast<char>(action.op) << static_cast<char>(action.x) << static_cast<char>(action.y);
    return out.write(reinterpret_cast<const char*>(&action.operand), sizeof(OID));
}

std::ostream& operator<<(std::ostream& out, const ttx& transaction) {
    const ttx::Actions actions = transaction.actions();
    // The count is written as text, then the object's raw bytes, then each action.
    out << actions.size();
    out.write(reinterpret_cast<const char*>(&transaction.m_object), sizeof(OID));
    for (size_t i = 0; i < actions.size(); ++i) out << actions[i];
    return out;
}

std::istream& operator>>(std::istream& in, TTXAction& action) {
    char op = 0, x = 0, y = 0;
    in >> op >> x >> y;
    action.op = static_cast<uint8_t>(op);
    action.x = static_cast<uint8_t>(x);
    action.y = static_cast<uint8_t>(y);
    return in.read(reinterpret_cast<char*>(&action.operand), sizeof(OID));
}

std::istream& operator>>(std::istream& in, ttx& transaction) {
    int count = 0;
    in >> count;
    in.read(reinterpret_cast<char*>(&transaction.m_object), sizeof(OID));
    transaction.m_count = 0;
    // Append keeps the inline-or-longer layout and marks the touched slots; reading stops at the
    // cap or at the first failed read.
    for (int i = 0; i < count && i < MAX_STREAM_ACTIONS && in; ++i) {
        TTXAction a;
        if (in >> a) transaction.Append(a.op, a.x, a.y, a.operand);
    }
    // The read program ends complete and ready to execute.
    transaction.m_building = 0;
    transaction.m_status = ttx::READY;
    return in;
}

} // namespace tulve
