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

class ttx {
public:
    // Transactions made at start; the pool grows past this when work queues up.
    static constexpr int POOL_SIZE = 1000;
    // The pool never grows past this many: beyond it, queued work is interrupted.
    static constexpr int MAX_TRANSACTIONS = 1 << 20;
    static constexpr int SLOTS = 6;
    static constexpr uint8_t OPERAND = 255;

    // Flags for Execute.
    static constexpr unsigned QUEUE_WHEN_BUSY = 1;
    static constexpr unsigned RETURN_TO_POOL = 2;
    static constexpr unsigned IDLE = 4;

    enum Status { READY = 0, BAD_SLOT = 2, BAD_ACTION = 3 };

    struct Slot {
        OID value;
        OID* bound = nullptr;
        uint16_t index = 0;
    };

    Slot slots[SLOTS];
    std::vector<TTXAction> actions;
    uint8_t building = 0;
    int status = READY;
    unsigned flags = 0;
    OID object;

    // Taken from the pool; null when the pool is exhausted even after Interrupt,
    // or when the database is not initialised. Callers then drop their operation.
    static ttx* New();
    // The builders are inline: every store operation goes through them.
    bool Variable(int slot, OID& place) {
        if (slot < 0 || slot >= SLOTS) {
            status = BAD_SLOT;
            return false;
        }
        if (building) {
            Append(LOAD, static_cast<uint8_t>(slot), OPERAND, place);
        } else {
            slots[slot].bound = &place;
            slots[slot].index = 0;
        }
        return true;
    }
    void Begin(const OID& target) {
        object = target;
        actions.clear();
        building = 1;
        status = READY;
    }
    bool Get(const OID& key, int slot) {
        if (slot < 0 || slot >= SLOTS) {
            status = BAD_SLOT;
            return false;
        }
        Append(GET, OPERAND, static_cast<uint8_t>(slot), key);
        return true;
    }
    void Append(uint8_t op, uint8_t x, uint8_t y, const OID& operand = OID()) {
        actions.push_back(TTXAction{op, x, y, operand});
    }
    bool Execute(unsigned executeFlags);

    static bool ProcessTransactions(ttx* self);
    // True when the database is up and nothing waits in either queue.
    static bool Quiescent();
    static void Interrupt();
    static void Init();
    static void Final();
    static void PrintTXQueue();
    // How many transactions exist, free or taken.
    static int made();
    // Lowers (or restores) the most transactions the pool may grow to.
    static void limit(int most);
    // An outermost operation that spans several store operations (a macro call):
    // the run-away bounds of everything within it share one budget.
    static void beginOperation();
    static void endOperation();
    // Starts a processor run: a new epoch unless one is already under way.
    static void enterProcessor();

    static int pooltop;
    static int proccount;
    // Counts outermost operations; lets the store bound work done within one of them.
    static uint32_t epoch;

    // A first-in-first-out list linked through the transactions themselves, so
    // queueing allocates nothing.
    struct Queue {
        ttx* head = nullptr;
        ttx* tail = nullptr;
    };

private:
    ttx* m_next = nullptr; // queue link
    bool m_queued = false;
    OID& place(uint8_t selector, TTXAction& action);
    static bool validSelector(uint8_t selector);
    bool run();
    void release();
    void unlink();
    static void enqueue(ttx* t, bool idle);
    static ttx* dequeue(Queue& q);
    static ttx* grow();
};

// Counts events within the current outermost operation, so that work which keeps
// setting itself off can be stopped after a bound.
struct OperationCounter {
    uint32_t epoch = 0;
    uint32_t count = 0;
    // Counts one more event and returns how many this operation has seen.
    uint32_t next() {
        if (epoch != ttx::epoch) {
            epoch = ttx::epoch;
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
