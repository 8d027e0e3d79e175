#include "ttx.h"

#include <iostream>

#include "definition.h"
#include "object.h"

namespace tulve {

int ttx::pooltop = 0;
int ttx::proccount = 0;
uint32_t ttx::epoch = 0;

namespace {

// Every transaction ever made (for Final) and the free ones (a stack, as long as
// `all`, so that returning one never allocates).
std::vector<ttx*> all;
std::vector<ttx*> pool;
bool pooled = false;
int most = ttx::MAX_TRANSACTIONS;
// Operations opened with beginOperation and not yet ended.
int operations = 0;

ttx::Queue txqueue, idlequeue;

const int MAX_STREAM_ACTIONS = 4096;

} // namespace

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
        std::cerr << "ttx: POOL ERROR: " << all.size() << " transactions taken; queued work interrupted\n";
        Interrupt();
        if (pooltop == 0) return nullptr;
    }
    ttx* t = pool[--pooltop];
    // A binding left by an earlier user would point into a stack frame long gone.
    for (Slot& s : t->slots) {
        s.bound = nullptr;
        s.index = 0;
    }
    return t;
}

void ttx::release() {
    if (pooltop < static_cast<int>(pool.size())) pool[pooltop++] = this;
}

void ttx::enqueue(ttx* t, bool idle) {
    Queue& q = idle ? idlequeue : txqueue;
    t->m_next = nullptr;
    if (q.tail) {
        q.tail->m_next = t;
    } else {
        q.head = t;
    }
    q.tail = t;
    t->m_queued = true;
}

ttx* ttx::dequeue(Queue& q) {
    ttx* t = q.head;
    if (!t) return nullptr;
    q.head = t->m_next;
    if (!q.head) q.tail = nullptr;
    t->m_queued = false;
    return t;
}

void ttx::unlink() {
    Queue& q = (flags & IDLE) ? idlequeue : txqueue;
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
    if (status != READY) {
        if (executeFlags & RETURN_TO_POOL) release();
        return false;
    }
    flags = executeFlags;
    enqueue(this, flags & IDLE);
    if ((flags & QUEUE_WHEN_BUSY) && proccount != 0) return true;
    const bool ok = ProcessTransactions(this);
    // A processor stopped by a broken transaction may have left this one queued.
    if (m_queued) unlink();
    if (flags & RETURN_TO_POOL) release();
    return ok;
}

bool ttx::Quiescent() { return pooled && !txqueue.head && !idlequeue.head; }

void ttx::enterProcessor() {
    if (proccount == 0 && operations == 0) ++epoch;
    ++proccount;
}

void ttx::beginOperation() {
    if (proccount == 0 && operations == 0) ++epoch;
    ++operations;
}

void ttx::endOperation() {
    if (operations > 0) --operations;
}

bool ttx::ProcessTransactions(ttx* self) {
    enterProcessor();
    for (;;) {
        if (!txqueue.head) {
            if (!idlequeue.head) break;
            enqueue(dequeue(idlequeue), false);
        }
        ttx* q = dequeue(txqueue);
        const bool ok = q->run();
        if ((q->flags & QUEUE_WHEN_BUSY) && q != self) q->release();
        if (!ok) {
            --proccount;
            return false;
        }
        if (q == self && proccount > 1) {
            --proccount;
            return true;
        }
    }
    --proccount;
    return true;
}

OID& ttx::place(uint8_t selector, TTXAction& action) {
    if (selector == OPERAND) return action.operand;
    Slot& s = slots[selector];
    return s.bound ? s.bound[s.index] : s.value;
}

bool ttx::validSelector(uint8_t selector) { return selector == OPERAND || selector < SLOTS; }

bool ttx::run() {
    Object* target = Object::Find(object);
    // Actions may be appended by nobody while running, but the vector is read by index
    // so that a handler reusing this transaction can never invalidate an iterator.
    for (size_t i = 0; i < actions.size(); ++i) {
        TTXAction& act = actions[i];
        if (!validSelector(act.x) || !validSelector(act.y)) {
            std::cerr << "ttx: Bad slot (" << int(act.x) << ", " << int(act.y) << ")\n";
            status = BAD_SLOT;
            return false;
        }
        switch (act.op) {
        case NOP: std::cout << "NOP WARNING\n"; break;
        case LOAD: place(act.x, act) = place(act.y, act); break;
        case SETINDEX:
            if (act.x < SLOTS) slots[act.x].index = static_cast<uint16_t>(static_cast<int>(act.operand));
            break;
        case NEXTINDEX:
            if (act.x < SLOTS) ++slots[act.x].index;
            break;
        case GET: place(act.y, act) = target->Get(place(act.x, act)); break;
        case SET: target->Set(place(act.x, act), place(act.y, act)); break;
        case DEFINE:
            target->Define(place(act.x, act), static_cast<Definition*>(static_cast<void*>(place(act.y, act))));
            break;
        case GETDEF: place(act.y, act) = OID(static_cast<void*>(target->GetDefinition(place(act.x, act)))); break;
        case NOTIFY: target->Notify(place(act.x, act)); break;
        case SETHANDLER: target->SetHandler(static_cast<Triggerable*>(static_cast<void*>(act.operand))); break;
        case FIRST: place(act.x, act) = target->First(); break;
        case NEXT: place(act.x, act) = target->Next(); break;
        case END: place(act.x, act) = OID(); break;
        default:
            std::cerr << "ttx: Unknown action (" << int(act.op) << ")\n";
            status = BAD_ACTION;
            return false;
        }
    }
    return true;
}

void ttx::Interrupt() {
    // The queue is reversed in place, so that the last queued goes back first.
    ttx* reversed = nullptr;
    while (ttx* t = dequeue(txqueue)) {
        t->m_next = reversed;
        reversed = t;
    }
    // Those without bit 0 belong to a caller, which returns them.
    while (ttx* t = reversed) {
        reversed = t->m_next;
        t->m_next = nullptr;
        if (t->flags & QUEUE_WHEN_BUSY) t->release();
    }
}

int ttx::made() { return static_cast<int>(all.size()); }

void ttx::limit(int mostTransactions) { most = mostTransactions; }

void ttx::Init() {
    all.clear();
    for (int i = 0; i < POOL_SIZE; ++i) all.push_back(new ttx);
    pool = all;
    pooltop = POOL_SIZE;
    most = MAX_TRANSACTIONS;
    operations = 0;
    proccount = 0;
    txqueue = Queue{};
    idlequeue = Queue{};
    pooled = true;
}

void ttx::Final() {
    for (ttx* t : all) delete t;
    all.clear();
    pool.clear();
    pooltop = 0;
    operations = 0;
    proccount = 0;
    txqueue = Queue{};
    idlequeue = Queue{};
    pooled = false;
}

void ttx::PrintTXQueue() {
    // By index: naming an operand may grow the pool.
    for (size_t i = 0; i < all.size(); ++i) {
        const ttx* t = all[i];
        if (t->actions.empty()) continue;
        // Copied: naming the operand reads the store, which may take this very
        // transaction from the pool and rebuild its actions.
        const TTXAction first = t->actions[0];
        std::cerr << "ttx: " << int(first.op) << " oid=" << first.operand << "\n";
    }
}

std::ostream& operator<<(std::ostream& out, const TTXAction& action) {
    out << static_cast<char>(action.op) << static_cast<char>(action.x) << static_cast<char>(action.y);
    return out.write(reinterpret_cast<const char*>(&action.operand), sizeof(OID));
}

std::ostream& operator<<(std::ostream& out, const ttx& transaction) {
    out << transaction.actions.size();
    out.write(reinterpret_cast<const char*>(&transaction.object), sizeof(OID));
    for (const TTXAction& a : transaction.actions) out << a;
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
    in.read(reinterpret_cast<char*>(&transaction.object), sizeof(OID));
    transaction.actions.clear();
    for (int i = 0; i < count && i < MAX_STREAM_ACTIONS && in; ++i) {
        TTXAction a;
        if (in >> a) transaction.actions.push_back(a);
    }
    transaction.building = 0;
    transaction.status = ttx::READY;
    return in;
}

} // namespace tulve
