// Pooled transactions: every store operation is a short program run against one object.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "oid.h"

namespace tulve {

enum TTXCode : uint8_t {
    NOP = 0,
    LOAD = 1,
    SETINDEX = 3,
    NEXTINDEX = 4,
    GET = 16,
    SET = 17,
    DEFINE = 18,
    GETDEF = 19,
    NOTIFY = 20,
    SETHANDLER = 22,
    FIRST = 23,
    NEXT = 25,
    END = 27,
};

struct TTXAction {
    uint8_t op = NOP;
    uint8_t x = 255;
    uint8_t y = 255;
    OID operand;
};

// The transaction core. How its pieces stay consistent:
//
// Pool. Every transaction ever made is kept in one list and is, at any time, exactly
// one of: free (on the pool stack), taken (by a Lease, or by a caller between New and
// Execute), or queued or running. The pool starts with POOL_SIZE and grows, one
// transaction at a time, when work queues up faster than it runs; it never shrinks,
// so once it has grown to what a program needs nothing more is allocated. Past
// MAX_TRANSACTIONS (or the limit a test sets) New interrupts the queued work instead.
//
// Queues. The work queue and the idle queue are first-in-first-out lists linked
// through the transactions themselves, so queueing never allocates. A transaction is
// in at most one queue. A queued transaction executed with QUEUE_WHEN_BUSY belongs to
// the processor, which returns it to the pool once it has run (or Interrupt does);
// one executed without it belongs to the caller waiting in Execute, which takes it
// out of the queue again if the processor stopped before reaching it.
//
// Processor. The depth counts nested processor runs: it is 0 exactly when no store
// operation is under way, and an outermost operation starts and ends at 0.
//
// Epoch. The epoch advances when an outermost operation starts: the processor entered
// at depth 0, or an operation opened with beginOperation (a macro call, which spans
// many store operations). Run-away counters (OperationCounter) restart when the epoch
// they saw is not the current one, so each outermost operation has one budget.
class alignas(64) ttx {
public:
    // Transactions made at start; the pool grows past this when work queues up.
    static constexpr int POOL_SIZE = 1000;
    // The pool never grows past this many: beyond it, queued work is interrupted.
    static constexpr int MAX_TRANSACTIONS = 1 << 20;
    static constexpr int SLOTS = 6;
    // Actions kept within the transaction itself: the store's own programs (a read, a write,
    // a notification) and the engine's three-part reads fit, so they use no buffer of their own.
    static constexpr uint32_t INLINE_ACTIONS = 3;
    static constexpr uint8_t OPERAND = 255;

    // Flags for Execute.
    static constexpr unsigned QUEUE_WHEN_BUSY = 1;
    static constexpr unsigned RETURN_TO_POOL = 2;
    static constexpr unsigned IDLE = 4;

    enum Status { READY = 0, BAD_SLOT = 2, BAD_ACTION = 3 };

    class Lease;

    // Taken from the pool, its slots unbound and empty; null when the pool is
    // exhausted even after Interrupt, or when the database is not initialised.
    // Callers then drop their operation. A Lease is the safer way to take one.
    static ttx* New();

    // Binds the slot to a caller's variable, whose address must stay valid until the
    // transaction has run (while building: appends a LOAD of its current value).
    bool Variable(int slot, OID& place) {
        if (!validSlot(slot)) return false;
        if (m_building) {
            Append(LOAD, static_cast<uint8_t>(slot), OPERAND, place);
        } else {
            touch(static_cast<uint8_t>(slot));
            m_slots[slot].bound = &place;
            m_slots[slot].index = 0;
        }
        return true;
    }
    void Begin(const OID& target) {
        m_object = target;
        m_count = 0;
        m_building = 1;
        m_status = READY;
    }
    bool Get(const OID& key, int slot) {
        if (!validSlot(slot)) return false;
        Append(GET, OPERAND, static_cast<uint8_t>(slot), key);
        return true;
    }
    void Append(uint8_t op, uint8_t x, uint8_t y, const OID& operand = OID()) {
        touch(x);
        touch(y);
        if (m_count < INLINE_ACTIONS) {
            m_inline[m_count++] = TTXAction{op, x, y, operand};
        } else {
            appendLonger(TTXAction{op, x, y, operand});
        }
    }
    // Ends building: the program is complete.
    void EndBuilding() { m_building = 0; }
    bool Execute(unsigned executeFlags);

    // The value an unbound slot holds, after the transaction has run.
    const OID& value(int slot) const { return m_slots[slot].value; }
    int status() const { return m_status; }
    bool building() const { return m_building != 0; }
    const OID& object() const { return m_object; }
    // The program, in order.
    struct Actions {
        const TTXAction* first;
        size_t count;
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const TTXAction& operator[](size_t i) const { return first[i]; }
    };
    Actions actions() const { return {action(0), m_count}; }

    static bool ProcessTransactions(ttx* self);
    // True when the database is up and nothing waits in either queue.
    static bool Quiescent();
    static void Interrupt();
    static void Init();
    static void Final();
    static void PrintTXQueue();
    // How many transactions exist, free or taken, and how many are free.
    static int made();
    static int available();
    // Lowers (or restores) the most transactions the pool may grow to.
    static void limit(int most);
    // Nested processor runs under way; 0 when the store is idle.
    static int depth() { return s_depth; }
    static uint32_t epoch() { return s_epoch; }
    // An outermost operation that spans several store operations (a macro call):
    // the run-away bounds of everything within it share one budget.
    static void beginOperation();
    static void endOperation();
    // Processor runs of the store's own (notifying dependents), bracketing work that
    // must queue rather than run at once.
    static void enterProcessor();
    static void leaveProcessor();

private:
    struct Slot {
        OID value;
        OID* bound = nullptr;
        uint16_t index = 0;
    };
    // A first-in-first-out list linked through the transactions themselves.
    struct List {
        ttx* head = nullptr;
        ttx* tail = nullptr;
    };

    // Marks a slot the program may change, so that New clears it for the next user (and
    // only it: the pool's transactions are cold, and most programs touch one slot or none).
    void touch(uint8_t selector) {
        if (selector < SLOTS) m_touched |= static_cast<uint8_t>(1u << selector);
    }
    void appendLonger(const TTXAction& action);
    // Action i: within the transaction while the program is short, in m_longer once not.
    TTXAction* action(size_t i) { return m_count <= INLINE_ACTIONS ? &m_inline[i] : &m_longer[i]; }
    const TTXAction* action(size_t i) const { return m_count <= INLINE_ACTIONS ? &m_inline[i] : &m_longer[i]; }
    bool validSlot(int slot) {
        if (slot >= 0 && slot < SLOTS) return true;
        m_status = BAD_SLOT;
        return false;
    }
    OID& place(uint8_t selector, TTXAction& action);
    static bool validSelector(uint8_t selector);
    bool run();
    void release();
    void unlink();
    static void enqueue(ttx* t, bool idle);
    static ttx* dequeue(List& q);
    static ttx* grow();

    friend std::ostream& operator<<(std::ostream& out, const ttx& transaction);
    friend std::istream& operator>>(std::istream& in, ttx& transaction);

    // What queueing and running a short program touch comes first, on as few cache lines
    // as may be: many thousands of transactions can be queued at once.
    OID m_object;
    ttx* m_next = nullptr; // queue link
    unsigned m_flags = 0;
    int m_status = READY;
    uint32_t m_count = 0; // actions in the program
    uint8_t m_building = 0;
    bool m_queued = false;
    uint8_t m_touched = 0; // a bit for each slot the program may have changed since New
    TTXAction m_inline[INLINE_ACTIONS];
    Slot m_slots[SLOTS];
    // A longer program, whole; its capacity is kept for the next one.
    std::vector<TTXAction> m_longer;

    static List s_work, s_idle;
    static inline int s_depth = 0;
    static inline uint32_t s_epoch = 0;
};

// A transaction taken from the pool for the length of a scope and returned to it on
// every way out, unless handed to the processor with Queue. Empty (false) when none
// could be had. Results land in the transaction's own slots (ttx::value), so nothing
// points into the caller's frame.
class ttx::Lease {
public:
    Lease() : m_t(ttx::New()) {}
    ~Lease() {
        if (m_t) m_t->release();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return m_t != nullptr; }
    ttx* operator->() const { return m_t; }

    // Runs the program now, after whatever is queued ahead of it.
    bool Execute() { return m_t && m_t->Execute(0); }
    // Hands the program to the processor: it runs now when the store is idle, after the
    // work under way otherwise, and goes back to the pool when it has run.
    void Queue(unsigned flags = 0) {
        ttx* t = m_t;
        m_t = nullptr;
        if (t) t->Execute(flags | QUEUE_WHEN_BUSY | RETURN_TO_POOL);
    }

private:
    ttx* m_t;
};

// Counts events within the current outermost operation, so that work which keeps
// setting itself off can be stopped after a bound.
struct OperationCounter {
    uint32_t epoch = 0;
    uint32_t count = 0;
    // Counts one more event and returns how many this operation has seen.
    uint32_t next() {
        if (epoch != ttx::epoch()) {
            epoch = ttx::epoch();
            count = 0;
        }
        return ++count;
    }
};

std::ostream& operator<<(std::ostream& out, const TTXAction& action);
std::ostream& operator<<(std::ostream& out, const ttx& transaction);
std::istream& operator>>(std::istream& in, TTXAction& action);
std::istream& operator>>(std::istream& in, ttx& transaction);

} // namespace tulve
