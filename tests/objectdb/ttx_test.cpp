// Transactions: the processor's ordering rules, programs, errors and the pool.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "store_helpers.h"
#include "support/database_fixture.h"

using namespace tulve;
using testsupport::CapturedOutput;
using testsupport::Change;
using testsupport::Recorder;
using testsupport::stored;
using testsupport::words;

namespace {

// Fixture for transactions on the keys object x. TearDown fails any test that leaves a transaction
// running or not returned to the pool.
class TransactionTest : public testsupport::KeysTest {
protected:
    // Every test must leave the store idle with the whole pool free.
    void TearDown() override {
        EXPECT_EQ(ttx::depth(), 0);
        // available equals made only when every transaction ever made, including any the pool
        // grew, has come back.
        EXPECT_EQ(ttx::available(), ttx::made());
        DatabaseTest::TearDown();
    }

    // A transaction on x holding the given actions, ready to execute.
    ttx* program(const std::vector<TTXAction>& actions) {
        // Begin must come before the Appends and EndBuilding after them; the program is then ready
        // for Execute.
        ttx* t = ttx::New();
        t->Begin(x);
        for (const TTXAction& act : actions) t->Append(act.op, act.x, act.y, act.operand);
        t->EndBuilding();
        return t;
    }

    // load puts value into slot, taking it from the operand; set writes slot's value under key on
    // the transaction's object.
    TTXAction load(uint8_t slot, const OID& value) { return {LOAD, slot, ttx::OPERAND, value}; }
    TTXAction set(const OID& key, uint8_t slot) { return {SET, ttx::OPERAND, slot, key}; }
};

// The flags used for work issued inside handlers: queued when the store is busy and returned to
// the pool after running.
const unsigned QUEUED = ttx::QUEUE_WHEN_BUSY | ttx::RETURN_TO_POOL;

// Programs -------------------------------------------------------------------

TEST_F(TransactionTest, EngineMultiReadFillsTheBoundLocals) {
    const OID red("red"), green("green"), blue("blue"), alpha("alpha");
    x.Set(red, OID(0.25f));
    x.Set(green, OID(0.5f));
    x.Set(blue, OID(0.75f));
    // al starts at 9, so the Null it holds afterwards shows that a missing attribute is written as
    // Null rather than skipped.
    OID r, g, bl, al = OID(9);
    ttx* t = ttx::New();
    ASSERT_NE(t, nullptr);
    // Locals are bound before Begin; each Get then fills the slot and its bound local on Execute.
    EXPECT_TRUE(t->Variable(2, r));
    EXPECT_TRUE(t->Variable(3, g));
    EXPECT_TRUE(t->Variable(4, bl));
    EXPECT_TRUE(t->Variable(5, al));
    t->Begin(x);
    const OID keys[] = {red, green, blue, alpha};
    for (int slot = 2; slot <= 5; ++slot) EXPECT_TRUE(t->Get(keys[slot - 2], slot));
    t->EndBuilding();
    EXPECT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(words(r), words(OID(0.25f)));
    EXPECT_EQ(words(g), words(OID(0.5f)));
    EXPECT_EQ(words(bl), words(OID(0.75f)));
    EXPECT_EQ(al, Null); // missing attribute
}

TEST_F(TransactionTest, VariableWhileBuildingLoadsTheCurrentValue) {
    OID value = OID(11);
    ttx* t = ttx::New();
    t->Begin(x);
    // Binding during building takes the local's current value, 11, into slot 1.
    EXPECT_TRUE(t->Variable(1, value));
    t->Append(SET, ttx::OPERAND, 1, k);
    value = OID(12); // too late: the value was taken when the action was built
    t->EndBuilding();
    EXPECT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(x.Get(k), OID(11));
}

TEST_F(TransactionTest, IndexedSlotsWalkAnArrayOfLocals) {
    x.Set(a, OID(1));
    x.Set(b, OID(2));
    OID places[3];
    ttx* t = ttx::New();
    t->Variable(2, places[0]);
    t->Begin(x);
    // SETINDEX with operand 1 moves slot 2 from places[0] to places[1], and NEXTINDEX steps it to
    // places[2], so places[0] is never written.
    t->Append(SETINDEX, 2, ttx::OPERAND, OID(1));
    t->Get(a, 2);
    t->Append(NEXTINDEX, 2, ttx::OPERAND);
    t->Get(b, 2);
    t->EndBuilding();
    EXPECT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(places[0], Null);
    EXPECT_EQ(places[1], OID(1));
    EXPECT_EQ(places[2], OID(2));
}

// The pool hands back the transaction returned last: whatever its earlier program left
// (a binding to a local, results in its slots, a longer list of actions) must not show.
TEST_F(TransactionTest, ATransactionTakenAgainKeepsNothingOfItsLastProgram) {
    x.Set(a, OID(1));
    x.Set(b, OID(2));
    const struct {
        const char* name;
        int reads; // Gets of a, b, a, ... into slots 0 to 3 in turn, then a load into 4
    } earlier[] = {{"one action", 0}, {"two", 1}, {"as many as fit within", 2}, {"one more", 3}, {"many", 40}};
    for (const auto& e : earlier) {
        SCOPED_TRACE(e.name);
        OID local = OID(9);
        ttx* t = ttx::New();
        t->Variable(5, local);
        t->Begin(x);
        // Slots cycle 0, 1, 2, 3 and keys a, b in turn; with the load, the programs hold 1, 2, 3,
        // 4 and 41 actions.
        for (int i = 0; i < e.reads; ++i) t->Get(i % 2 ? b : a, i % 4);
        t->Append(LOAD, 4, ttx::OPERAND, OID(3)); // slot 5 stays bound, unused
        t->EndBuilding();
        ASSERT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
        EXPECT_EQ(t->value(4), OID(3));
        EXPECT_EQ(t->actions().size(), static_cast<size_t>(e.reads + 1));

        ttx* again = ttx::New();
        // The pool hands back the transaction returned most recently, so again is the same object
        // as t.
        ASSERT_EQ(again, t);
        // Every slot starts Null on reuse, including slot 4 that the earlier load filled.
        for (int slot = 0; slot < ttx::SLOTS; ++slot) EXPECT_EQ(again->value(slot), Null) << slot;
        again->Begin(x);
        again->Get(a, 5);
        again->Append(LOAD, 1, ttx::OPERAND, OID(7));
        again->Append(SET, ttx::OPERAND, 1, k);
        again->EndBuilding();
        ASSERT_EQ(again->actions().size(), 3u);
        ASSERT_TRUE(again->Execute(ttx::RETURN_TO_POOL));
        // The read lands in slot 5 itself, and the local bound to slot 5 in the earlier program
        // keeps its 9.
        EXPECT_EQ(again->value(5), OID(1)); // in its own slot, not the old local
        EXPECT_EQ(local, OID(9));
        EXPECT_EQ(x.Get(k), OID(7));
        // k is cleared so the next round's check cannot pass on this round's write.
        x.Set(k, Null);
    }
}

TEST_F(TransactionTest, SlotsAboveFiveAreRefused) {
    OID place;
    // Slots 6, 255 and -1 are all out of range for both Variable and Get, each of which returns
    // false and sets BAD_SLOT.
    for (int slot : {6, 255, -1}) {
        ttx* t = ttx::New();
        EXPECT_FALSE(t->Variable(slot, place));
        EXPECT_EQ(t->status(), ttx::BAD_SLOT);
        t->Begin(x);
        t->Append(LOAD, 0, ttx::OPERAND, OID(1));
        t->Append(SET, ttx::OPERAND, 0, k); // never runs
        EXPECT_FALSE(t->Get(a, slot));
        EXPECT_EQ(t->status(), ttx::BAD_SLOT);
        t->EndBuilding();
        // A refused transaction fails at Execute, and none of its actions run, so k stays Null
        // after all three rounds.
        EXPECT_FALSE(t->Execute(ttx::RETURN_TO_POOL));
    }
    EXPECT_EQ(x.Get(k), Null);
}

TEST_F(TransactionTest, AnActionNamingABadSlotStopsTheTransaction) {
    CapturedOutput captured;
    // The bad slot is found only when the program runs; one error line is reported and the SET
    // after it never runs.
    ttx* t = program({load(0, OID(1)), {LOAD, 7, ttx::OPERAND, OID(2)}, set(k, 0)});
    EXPECT_FALSE(t->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(captured.reports(), "error: transaction with a bad slot (7, 255)\n");
    EXPECT_EQ(x.Get(k), Null);
}

TEST_F(TransactionTest, NopWarnsAndCarriesOn) {
    CapturedOutput captured;
    // An empty action gives a warning and the actions after it still run, so k becomes 5.
    ttx* t = program({{NOP, ttx::OPERAND, ttx::OPERAND, OID()}, load(0, OID(5)), set(k, 0)});
    EXPECT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(captured.reports(), "warning: transaction with an empty action\n");
    EXPECT_EQ(x.Get(k), OID(5));
}

TEST_F(TransactionTest, UnknownActionStopsTheProcessorAndLeavesTheQueueForLater) {
    CapturedOutput captured;
    Recorder handler;
    const OID n = handler.notifier();
    // Inside the handler the store is busy, so the sets and the broken program are queued in
    // order: a, the broken one, then c.
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        x.Set(a, OID(1));
        ttx* broken = program({load(0, OID(1)), {99, ttx::OPERAND, ttx::OPERAND, OID()}, set(b, 0)});
        EXPECT_TRUE(broken->Execute(QUEUED)); // queued: nothing ran yet
        x.Set(c, OID(1));
    };
    n.Set(k, OID(1));
    EXPECT_EQ(captured.reports(), "error: transaction with an unknown action (99)\n");
    EXPECT_EQ(ttx::depth(), 0);
    // stored reads what the object holds; a was queued before the broken program and ran.
    EXPECT_EQ(stored(x, a), OID(1));
    EXPECT_EQ(stored(x, b), Null); // the rest of the broken one never runs
    // The processor stopped at the broken program, so c stays queued and is not yet stored,
    // although depth is back to 0.
    EXPECT_EQ(stored(x, c), Null); // still queued
    EXPECT_EQ(x.Get(c), OID(1));   // the next processor call runs it
    EXPECT_EQ(x.Get(b), Null);
}

TEST_F(TransactionTest, UnknownActionMarksTheTransaction) {
    CapturedOutput captured;
    ttx* t = program({{200, ttx::OPERAND, ttx::OPERAND, OID()}});
    // Executed without RETURN_TO_POOL, t stays with the caller after the error, so it can be built
    // again.
    EXPECT_FALSE(t->Execute(0));
    EXPECT_EQ(t->status(), ttx::BAD_ACTION);
    EXPECT_EQ(captured.reports(), "error: transaction with an unknown action (200)\n");
    // Begin makes the failed transaction usable again; this run then returns it to the pool for
    // TearDown.
    t->Begin(x); // taken again: ready once more
    t->EndBuilding();
    EXPECT_TRUE(t->Execute(ttx::RETURN_TO_POOL));
}

TEST_F(TransactionTest, StreamFormRoundTrips) {
    ttx* t = program({load(0, OID(77)), set(k, 0)});
    std::stringstream stream;
    stream << *t;
    // With no object and no actions, executing t only returns it to the pool, so k is not written
    // by it.
    t->Begin(Null); // nothing left to run
    t->EndBuilding();
    t->Execute(ttx::RETURN_TO_POOL);

    ttx* read = ttx::New();
    // The streamed form carries the object and each action's op, slots and operand, enough to run
    // on a fresh transaction.
    stream >> *read;
    ASSERT_EQ(read->actions().size(), 2u);
    EXPECT_EQ(words(read->object()), words(x));
    EXPECT_EQ(read->actions()[1].op, SET);
    EXPECT_EQ(read->actions()[1].x, ttx::OPERAND);
    EXPECT_EQ(read->actions()[1].y, 0);
    EXPECT_EQ(words(read->actions()[1].operand), words(k));
    EXPECT_TRUE(read->Execute(ttx::RETURN_TO_POOL));
    EXPECT_EQ(x.Get(k), OID(77));
}

TEST_F(TransactionTest, PrintTXQueueListsTransactionsWithActions) {
    CapturedOutput captured;
    const OID marker("marker_for_the_listing");
    // t is built but not executed, so it is still listed; the listing includes the operand's name.
    // It is executed afterwards to return it.
    ttx* t = program({{GET, ttx::OPERAND, 1, marker}});
    ttx::PrintTXQueue();
    EXPECT_NE(captured.err().find("ttx: 16 oid=marker_for_the_listing\n"), std::string::npos);
    t->Execute(ttx::RETURN_TO_POOL);
}

// A lease gives its transaction back whichever way its scope ends.
TEST_F(TransactionTest, ALeaseReturnsItsTransactionOnEveryPath) {
    // Each path must take exactly one transaction and give it back when the lease leaves its
    // scope.
    const int free = ttx::available();
    const struct {
        const char* name;
        std::function<void(ttx::Lease&)> use;
    } paths[] = {
        {"never built", [](ttx::Lease&) {}},
        {"run", [&](ttx::Lease& t) {
             t->Begin(x);
             t->Get(a, 3);
             t->EndBuilding();
             EXPECT_TRUE(t.Execute());
         }},
        {"refused", [&](ttx::Lease& t) {
             t->Begin(x);
             // Slot 6 is refused, so this lease's Execute fails and the lease must still return
             // its transaction.
             t->Get(a, 6);
             t->EndBuilding();
             EXPECT_FALSE(t.Execute());
         }},
        {"queued", [&](ttx::Lease& t) {
             t->Begin(x);
             t->Append(LOAD, 0, ttx::OPERAND, OID(4));
             t->Append(SET, ttx::OPERAND, 0, b);
             t->EndBuilding();
             // The queued program sets b to 4; the final Get of b shows that it ran.
             t.Queue();
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        {
            ttx::Lease t;
            // A lease tests true when it obtained a transaction.
            ASSERT_TRUE(t);
            EXPECT_EQ(ttx::available(), free - 1);
            path.use(t);
        }
        EXPECT_EQ(ttx::available(), free);
    }
    EXPECT_EQ(x.Get(b), OID(4));
}

TEST_F(TransactionTest, ALeasedMultiReadLeavesItsResultsInTheSlots) {
    x.Set(a, OID(1));
    x.Set(c, OID(3));
    ttx::Lease t;
    t->Begin(x);
    // Slots 0 .. 5 read a, c, a, c, a, c; the Get of k that follows reads a missing key into slot
    // 5.
    for (int slot = 0; slot < ttx::SLOTS; ++slot) t->Get(slot % 2 ? c : a, slot);
    t->Get(k, 5); // missing: Null
    t->EndBuilding();
    ASSERT_TRUE(t.Execute());
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(t->value(slot), OID(slot % 2 ? 3 : 1)) << slot;
    EXPECT_EQ(t->value(5), Null);
}

// Ordering -------------------------------------------------------------------

TEST_F(TransactionTest, QueuedWhileBusyRunsFirstInFirstOutAndIdleLast) {
    Recorder handler;
    const OID n = handler.notifier();
    const OID idle("idle");
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        ttx* t = ttx::New();
        t->Begin(n);
        t->Append(LOAD, 0, ttx::OPERAND, OID(1));
        t->Append(SET, ttx::OPERAND, 0, idle);
        t->EndBuilding();
        // Queued as idle while the handler runs, it waits behind the sets of a and b issued after
        // it, so the handler hears k, a, b and then idle.
        t->Execute(QUEUED | ttx::IDLE);
        n.Set(a, OID(1));
        n.Set(b, OID(1));
    };
    n.Set(k, OID(1));
    EXPECT_EQ(handler.keys(), (std::vector<OID>{k, a, b, idle}));
}

TEST_F(TransactionTest, AnIdleTransactionAtTopLevelRunsAtOnce) {
    ttx* t = program({load(0, OID(3)), set(k, 0)});
    // With the store idle, an idle transaction still runs at once, and its write is already stored
    // when Execute returns.
    EXPECT_TRUE(t->Execute(QUEUED | ttx::IDLE));
    EXPECT_EQ(stored(x, k), OID(3));
}

// A read issued inside a handler runs what was queued before it, then itself, and
// leaves what was queued after it (even by the handlers it ran) to the outer processor.
TEST_F(TransactionTest, ANestedReadRunsOnlyUpToItself) {
    Recorder outer, inner;
    const OID n = outer.notifier(), m = inner.notifier();
    OID readValue, cAfterRead = OID(-1), bAfterRead = OID(-1);
    outer.react = [&](const Change& change) {
        if (change.key != k) return;
        // The set of a is queued; the Get then runs it and the inner handler, which queues c.
        m.Set(a, OID(1));
        readValue = m.Get(a);
        // c was queued after the read, so it is not yet stored; b likewise waits for the outer
        // processor.
        cAfterRead = stored(m, c);
        m.Set(b, OID(1));
        bAfterRead = stored(m, b);
    };
    inner.react = [&](const Change& change) {
        if (change.key == a) m.Set(c, OID(1));
    };
    n.Set(k, OID(1));
    EXPECT_EQ(readValue, OID(1));
    EXPECT_EQ(cAfterRead, Null);
    EXPECT_EQ(bAfterRead, Null);
    EXPECT_EQ(inner.keys(), (std::vector<OID>{a, c, b}));
}

TEST_F(TransactionTest, InterruptDropsWhatIsQueued) {
    Recorder handler;
    const OID n = handler.notifier();
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        x.Set(a, OID(1));
        x.Set(b, OID(1));
        // Interrupt drops the queued sets of a and b; c, issued after it, still runs.
        ttx::Interrupt();
        x.Set(c, OID(1));
    };
    n.Set(k, OID(1));
    EXPECT_EQ(x.Get(a), Null);
    EXPECT_EQ(x.Get(b), Null);
    EXPECT_EQ(x.Get(c), OID(1));
}

// The pool -----------------------------------------------------------------------

// A handler that queues `count` sets on y when k changes.
class QueueingTest : public TransactionTest {
protected:
    // Each test gets a fresh object y for the handler to write.
    void SetUp() override {
        TransactionTest::SetUp();
        y = OID::Create();
    }
    void TearDown() override {
        // The handler goes before the fixture checks the pool.
        handler.reset();
        TransactionTest::TearDown();
    }

    void queueOnChange(int count) {
        handler = std::make_unique<Recorder>();
        // round is read through this when the handler runs, so each run writes the values of the
        // current round.
        handler->react = [this, count](const Change& change) {
            if (change.key != k) return;
            for (int i = 0; i < count; ++i) y.Set(OID(i), OID(i + round));
        };
    }
    // Runs the handler once more and answers whether every queued set landed.
    bool allLanded(int count) {
        // Each run uses new values, so sets left from an earlier round cannot pass the check: with
        // count 3 and round 2, y[0 .. 2] must hold 2, 3 and 4.
        ++round;
        handler->notifier().Set(k, OID(round));
        for (int i = 0; i < count; ++i) {
            if (y.Get(OID(i)) != OID(i + round)) return false;
        }
        return true;
    }

    std::unique_ptr<Recorder> handler;
    OID y;
    int round = 0;
};

TEST_F(QueueingTest, ThePoolGrowsWhenWorkQueuesUpAndKeepsWhatGrew) {
    CapturedOutput captured;
    // Three times the pool's size queued in one handler run must all land without any error line.
    const int count = 3 * ttx::POOL_SIZE;
    queueOnChange(count);
    EXPECT_TRUE(allLanded(count));
    EXPECT_EQ(captured.err(), "");
    const int grown = ttx::made();
    EXPECT_GT(grown, ttx::POOL_SIZE);
    EXPECT_TRUE(allLanded(count));
    // The second round takes the same number again from what the first one made.
    EXPECT_EQ(ttx::made(), grown) << "the second round reuses what the first one made";
}

TEST_F(QueueingTest, PastItsLimitThePoolInterruptsQueuedWorkInOneLine) {
    CapturedOutput captured;
    // The pool may hold no more than POOL_SIZE, so the set beyond it finds the pool empty.
    ttx::limit(ttx::POOL_SIZE);
    queueOnChange(ttx::POOL_SIZE + 1);
    ++round;
    handler->notifier().Set(k, OID(round));
    EXPECT_EQ(captured.reports(), "error: transaction pool exhausted: 1000 transactions taken; queued work interrupted\n");
    // The last set found the pool empty: every earlier pending one was dropped, the
    // last one ran.
    EXPECT_EQ(y.Get(OID(0)), Null);
    EXPECT_EQ(y.Get(OID(ttx::POOL_SIZE - 1)), Null);
    EXPECT_EQ(y.Get(OID(ttx::POOL_SIZE)), OID(ttx::POOL_SIZE + round));
    // After the interrupt the store takes and serves a plain write and read again.
    x.Set(a, OID(2));
    EXPECT_EQ(x.Get(a), OID(2));
}

TEST_F(TransactionTest, WithNoTransactionLeftOperationsAreDropped) {
    ttx::limit(ttx::POOL_SIZE);
    std::vector<ttx*> taken;
    while (ttx::available() > 0) taken.push_back(ttx::New());
    CapturedOutput captured;
    OID target = x;
    target.Set(a, OID(1)); // on an idle store a write needs no transaction
    EXPECT_EQ(x.Get(a), OID(1));
    // Without a transaction the Define is dropped and its definition freed, so b gets no
    // definition.
    target.Define(b, new Definition(x(a))); // dropped and freed
    EXPECT_EQ(x.GetDefinition(b), nullptr);
    EXPECT_EQ(x.First(), Null);
    {
        Recorder orphan; // its notifier cannot be given a handler
        EXPECT_TRUE(orphan.notifier().isAllocated());
    }
    EXPECT_NE(captured.reports().find("error: transaction pool exhausted"), std::string::npos);

    // Each held transaction is emptied and run only to return it, after which a Define succeeds
    // again.
    for (ttx* t : taken) {
        t->Begin(x);
        t->EndBuilding();
        t->Execute(ttx::RETURN_TO_POOL);
    }
    target.Define(b, new Definition(x(a)));
    EXPECT_NE(x.GetDefinition(b), nullptr);
}

} // namespace
