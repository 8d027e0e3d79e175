#include "ttx.h"

#include <array>
#include <iostream>

#include "definition.h"
#include "object.h"

namespace tulve {

int ttx::pooltop = 0;
int ttx::proccount = 0;
uint32_t ttx::epoch = 0;

namespace {

// Every transaction ever made (for Final) and the free ones (a stack).
std::array<ttx*, ttx::POOL_SIZE> all{};
std::array<ttx*, ttx::POOL_SIZE> pool{};
bool pooled = false;

ttx::Queue txqueue, idlequeue;

const int MAX_STREAM_ACTIONS = 4096;

} // namespace

ttx* ttx::New() {
    if (!pooled) return nullptr;
    if (pooltop == 0) {
        std::cerr << "ttx: POOL ERROR\n";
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
    if (pooltop < POOL_SIZE) pool[pooltop++] = this;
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

bool ttx::ProcessTransactions(ttx* self) {
    if (proccount == 0) ++epoch;
    ++proccount;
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
    std::array<ttx*, POOL_SIZE> queued;
    size_t n = 0;
    while (ttx* t = dequeue(txqueue)) {
        if (n < queued.size()) queued[n++] = t;
    }
    // The last queued goes back first; those without bit 0 belong to a caller.
    while (n > 0) {
        ttx* t = queued[--n];
        if (t->flags & QUEUE_WHEN_BUSY) t->release();
    }
}

void ttx::Init() {
    for (int i = 0; i < POOL_SIZE; ++i) {
        all[i] = new ttx;
        pool[i] = all[i];
    }
    pooltop = POOL_SIZE;
    proccount = 0;
    txqueue = Queue{};
    idlequeue = Queue{};
    pooled = true;
}

void ttx::Final() {
    for (ttx*& t : all) {
        delete t;
        t = nullptr;
    }
    pool.fill(nullptr);
    pooltop = 0;
    proccount = 0;
    txqueue = Queue{};
    idlequeue = Queue{};
    pooled = false;
}

void ttx::PrintTXQueue() {
    for (ttx* t : all) {
        if (!t || t->actions.empty()) continue;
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
