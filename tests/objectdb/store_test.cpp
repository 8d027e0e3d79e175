// The object store: reads and writes, definitions, handlers, iteration and Null targets.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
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

class StoreTest : public testsupport::KeysTest {
protected:
    std::vector<OID> iterate(const OID& object) {
        std::vector<OID> keys;
        for (OID key = object.First(); key != object.End(); key = object.Next()) keys.push_back(key);
        return keys;
    }
};

// A definition with one element evaluates to that element.
Definition* constant(const OID& value) {
    auto* d = new Definition;
    (*d)(value);
    return d;
}

// Reads and writes ------------------------------------------------------------

TEST_F(StoreTest, GetOfAMissingAttributeIsNull) {
    EXPECT_EQ(x.Get(k), Null);
    EXPECT_EQ(x.First(), Null); // the read made no attribute
}

TEST_F(StoreTest, SetThenGet) {
    const OID target = x;
    target.Set(k, OID(5));
    target.set(a, 2.5f);
    target.set(b, true);
    target.set(c, std::numeric_limits<float>::infinity());
    EXPECT_EQ(words(x.Get(k)), words(OID(5)));
    EXPECT_EQ(words(x["k"]), words(OID(5)));
    EXPECT_EQ(words(x[a]), words(OID(2.5f)));
    EXPECT_EQ(words(x.Get(b)), words(True));
    EXPECT_EQ(words(x.Get(c)), words(Infinity));
}

TEST_F(StoreTest, IdentifiersDifferingOnlyInWordBAreTheSameObjectKeyAndValue) {
    const OID sameObject(x.a, 7, x.c, x.d), sameKey(k.a, 3, k.c, k.d);
    x.Set(k, OID(5));
    EXPECT_EQ(words(sameObject.Get(sameKey)), words(OID(5)));

    Recorder handler;
    handler.notifier().Set(k, OID(0, 0, 1, 5));
    handler.notifier().Set(k, OID(0, 4, 1, 5)); // equal: nothing changes
    ASSERT_EQ(handler.changes.size(), 1u);
    EXPECT_EQ(handler.notifier().Get(k).b, 0u);
}

TEST_F(StoreTest, AnyIdentifierCanCarryAttributes) {
    OID(42).Set(k, OID(1));
    True.Set(k, OID(2));
    EXPECT_EQ(OID(42).Get(k), OID(1));
    EXPECT_EQ(True.Get(k), OID(2));
    EXPECT_EQ(OID(43).Get(k), Null);
}

TEST_F(StoreTest, AttributesSetToNullStay) {
    x.Set(k, OID(1));
    x.Set(k, Null);
    EXPECT_EQ(x.Get(k), Null);
    EXPECT_EQ(iterate(x), std::vector<OID>{k});
}

// Null targets ---------------------------------------------------------------

TEST_F(StoreTest, WritesThroughANonConstNullAllocateAFreshObject) {
    OID variable;
    variable.Set(k, OID(3));
    ASSERT_NE(variable, Null);
    EXPECT_EQ(variable.a, 1u);
    EXPECT_EQ(variable.Get(k), OID(3));

    OID defined;
    defined.Define(k, constant(OID(4)));
    ASSERT_NE(defined, Null);
    EXPECT_NE(defined, variable);
    EXPECT_EQ(defined.Get(k), OID(4));

    Recorder handler;
    OID handled;
    handled.SetTriggerable(&handler);
    ASSERT_NE(handled, Null);
    handled.Set(k, OID(1));
    EXPECT_EQ(handler.changes.size(), 1u);
    handled.SetTriggerable(nullptr);
}

TEST_F(StoreTest, WritesThroughAConstNullAreIgnored) {
    const OID nothing;
    Recorder handler;
    nothing.Set(k, OID(3));
    nothing.Define(k, constant(OID(4))); // dropped, and freed
    nothing.Notify(k);
    nothing.SetTriggerable(&handler);
    EXPECT_EQ(nothing, Null);
    EXPECT_EQ(Null.Get(k), Null);
    EXPECT_EQ(Null.First(), Null);
    EXPECT_EQ(Null.GetDefinition(k), nullptr);
}

// However a write reaches the store (the object itself, as a transaction does, or a definition
// that reads through a missing object), Null keeps no attribute and nothing on it.
TEST_F(StoreTest, NullNeverHoldsAnAttribute) {
    tulve::Object* null = tulve::Object::Find(Null);
    null->Set(k, OID(1));
    null->Set(tulve::All, OID(5));
    null->Define(k, constant(OID(2))); // dropped, and freed
    null->AddDependent(x, k);
    null->AddDependent(k, x, k);
    EXPECT_FALSE(null->holdText("abc"));
    // x(k) is missing: the definition reads w of Null, and would be told when it changes.
    x.Define(OID("v"), new Definition(x(k)(OID("w"))));
    EXPECT_EQ(x.Get(OID("v")), Null);
    EXPECT_EQ(Null.First(), Null) << "Null holds " << Null.First();
    EXPECT_EQ(Null.GetDefinition(OID("anything")), nullptr);
    // The definition still follows the path once it leads somewhere.
    const OID made = OID::Create();
    made.Set(OID("w"), OID(7));
    x.Set(k, made);
    EXPECT_EQ(x.Get(OID("v")), OID(7));
}

// Handlers -------------------------------------------------------------------

TEST_F(StoreTest, HandlerHearsNewAndChangedValuesButNotRepeats) {
    Recorder handler;
    const OID n = handler.notifier();
    n.Set(k, Null); // new attribute, even with Null
    n.Set(k, OID(1));
    n.Set(k, OID(1));
    n.Set(k, OID(2));
    ASSERT_EQ(handler.changes.size(), 3u);
    const OID expected[][2] = {{Null, Null}, {Null, OID(1)}, {OID(1), OID(2)}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(handler.changes[i].object, n);
        EXPECT_EQ(handler.changes[i].key, k);
        EXPECT_EQ(words(handler.changes[i].oldValue), words(expected[i][0])) << i;
        EXPECT_EQ(words(handler.changes[i].newValue), words(expected[i][1])) << i;
    }
}

TEST_F(StoreTest, HandlerSeesTheNewValueAlreadyStored) {
    Recorder handler;
    const OID n = handler.notifier();
    OID seen;
    handler.react = [&](const Change& change) { seen = change.object.Get(change.key); };
    n.Set(k, OID(7));
    EXPECT_EQ(seen, OID(7));
}

TEST_F(StoreTest, WritesFromAHandlerWaitUntilItReturns) {
    Recorder handler;
    const OID n = handler.notifier();
    OID storedRightAfterSet = OID(-1), readAfterSet;
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        n.Set(a, OID(1));
        storedRightAfterSet = stored(n, a);
        readAfterSet = n.Get(a); // a read runs what was queued before it
    };
    n.Set(k, OID(1));
    EXPECT_EQ(storedRightAfterSet, Null);
    EXPECT_EQ(readAfterSet, OID(1));
    EXPECT_EQ(n.Get(a), OID(1));
}

TEST_F(StoreTest, NamingIdentifiersFromAHandlerRunsNothingQueued) {
    Recorder handler;
    const OID n = handler.notifier();
    OID storedAfterNaming = OID(-1);
    std::string named;
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        n.Set(a, OID(1));
        std::ostringstream out;
        out << k << " " << OID("a_name_made_while_busy");
        named = out.str();
        storedAfterNaming = stored(n, a);
    };
    n.Set(k, OID(1));
    EXPECT_EQ(named, testsupport::text(k) + " a_name_made_while_busy");
    EXPECT_EQ(storedAfterNaming, Null) << "printing a name is no read of the store";
    EXPECT_EQ(n.Get(a), OID(1));
}

TEST_F(StoreTest, WritesFromAHandlerRunInOrderAfterItReturns) {
    Recorder handler;
    const OID n = handler.notifier();
    int depth = 0, deepest = 0;
    handler.react = [&](const Change& change) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (change.key == k) {
            n.Set(a, OID(1));
            n.Set(b, OID(1));
            n.Set(c, OID(1));
        }
        --depth;
    };
    n.Set(k, OID(1));
    EXPECT_EQ(handler.keys(), (std::vector<OID>{k, a, b, c}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(StoreTest, AHandlerSettingItsOwnAttributeIsCalledAgainUntilTheValueRepeats) {
    Recorder handler;
    const OID n = handler.notifier();
    int depth = 0, deepest = 0;
    handler.react = [&](const Change& change) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (handler.changes.size() < 10) n.Set(k, OID(std::min(change.newValue.toInt() + 1, 3)));
        --depth;
    };
    n.Set(k, OID(0));
    ASSERT_EQ(handler.changes.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(handler.changes[i].newValue, OID(i));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(n.Get(k), OID(3));
}

TEST_F(StoreTest, AReadInsideAHandlerRunsTheHandlersOfEarlierWrites) {
    Recorder first, second;
    const OID other = second.notifier();
    bool secondRanBeforeReadReturned = false;
    first.react = [&](const Change&) {
        other.Set(a, OID(1));
        EXPECT_TRUE(second.changes.empty());
        other.Get(b);
        secondRanBeforeReadReturned = !second.changes.empty();
    };
    first.notifier().Set(k, OID(1));
    EXPECT_TRUE(secondRanBeforeReadReturned);
}

TEST_F(StoreTest, DefaultOnTriggerSaysThereIsNoHandler) {
    CapturedOutput captured;
    Triggerable plain;
    plain.notifier().Set(k, OID(1));
    EXPECT_EQ(captured.reports(), "warning: No trigger handler\n");
}

TEST_F(StoreTest, EveryHandlerOwnsAFreshNotifier) {
    Recorder one, two;
    EXPECT_TRUE(one.notifier().isAllocated());
    EXPECT_TRUE(two.notifier().isAllocated());
    EXPECT_NE(one.notifier(), two.notifier());
}

TEST_F(StoreTest, ADestroyedHandlerIsNoLongerCalled) {
    CapturedOutput captured;
    auto plain = std::make_unique<Triggerable>();
    auto recorder = std::make_unique<Recorder>();
    const OID plainNotifier = plain->notifier(), recorderNotifier = recorder->notifier();
    plain.reset();
    recorder.reset(); // a handler left behind would be used after it was freed
    plainNotifier.Set(k, OID(1));
    recorderNotifier.Set(k, OID(1));
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(plainNotifier.Get(k), OID(1));
}

TEST_F(StoreTest, SetTriggerableReplacesTheHandler) {
    Recorder first, second;
    const OID n = first.notifier();
    n.Set(k, OID(1));
    n.SetTriggerable(&second);
    n.Set(k, OID(2));
    EXPECT_EQ(first.changes.size(), 1u);
    EXPECT_EQ(second.changes.size(), 1u);
    n.SetTriggerable(&first);
}

// The engine's way of watching an attribute: an integer-keyed definition on its notifier.
class Watcher : public Triggerable {
public:
    explicit Watcher(const Definition& path) { m_oid.Define(OID(1), new Definition(path)); }
    void OnTrigger(const OID&, const OID& key, const OID& oldValue, const OID& newValue) override {
        calls.push_back({key.toInt(), oldValue, newValue});
    }
    struct Call {
        int key;
        OID oldValue, newValue;
    };
    std::vector<Call> calls;
};

TEST_F(StoreTest, EngineHandlerPatternFiresOnSetUpAndOnEveryChange) {
    const OID window("window"), width("width");
    const OID windowObject = OID::Create();
    QEN.Set(window, windowObject);
    windowObject.Set(width, OID(640));

    Watcher watcher(QEN(window)(width));
    ASSERT_EQ(watcher.calls.size(), 1u);
    EXPECT_EQ(watcher.calls[0].key, 1);
    EXPECT_EQ(watcher.calls[0].newValue, OID(640));

    windowObject.Set(width, OID(800));
    windowObject.Set(width, OID(800));
    ASSERT_EQ(watcher.calls.size(), 2u);
    EXPECT_EQ(watcher.calls[1].oldValue, OID(640));
    EXPECT_EQ(watcher.calls[1].newValue, OID(800));
}

TEST_F(StoreTest, WatchingANullValueDoesNotFireOnSetUp) {
    Watcher watcher(x(k));
    EXPECT_TRUE(watcher.calls.empty());
    x.Set(k, OID(1));
    EXPECT_EQ(watcher.calls.size(), 1u);
}

TEST_F(StoreTest, ASetAtTopLevelReturnsAfterEveryConsequence) {
    Watcher first(x(k));
    Watcher second(first.notifier()(OID(1)));
    x.Set(k, OID(9));
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].newValue, OID(9));
    EXPECT_EQ(ttx::depth(), 0);
}

// Definitions ---------------------------------------------------------------

TEST_F(StoreTest, DefineStoresTheEvaluatedValueAndKeepsTheDefinition) {
    Definition* d = constant(OID(7));
    x.Define(k, d);
    EXPECT_EQ(x.Get(k), OID(7));
    EXPECT_EQ(x.GetDefinition(k), d);
    x.Define(k, constant(OID(8))); // the old one is freed
    EXPECT_EQ(x.Get(k), OID(8));
    EXPECT_EQ(x.GetDefinition(a), nullptr);
}

TEST_F(StoreTest, ConstDefineIsQueuedWhenBusy) {
    Recorder handler;
    OID storedRightAfterDefine = OID(-1);
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        const OID target = x;
        target.Define(a, constant(OID(5)));
        storedRightAfterDefine = stored(x, a);
    };
    handler.notifier().Set(k, OID(1));
    EXPECT_EQ(storedRightAfterDefine, Null);
    EXPECT_EQ(x.Get(a), OID(5));
}

TEST_F(StoreTest, NonConstDefineIsImmediateEvenWhenBusy) {
    Recorder handler;
    bool defined = false;
    handler.react = [&](const Change& change) {
        if (change.key != k) return;
        OID target = x;
        Definition* d = constant(OID(5));
        target.Define(a, d);
        defined = Object::Find(x)->GetDefinition(a) == d;
    };
    handler.notifier().Set(k, OID(1));
    EXPECT_TRUE(defined);
    EXPECT_EQ(x.Get(a), OID(5));
}

TEST_F(StoreTest, NotifyOfAMissingAttributeDoesNothing) {
    x.Notify(k);
    EXPECT_EQ(x.First(), Null);
}

TEST_F(StoreTest, APlainSetKeepsTheDefinitionAndNotifyReevaluatesIt) {
    const OID source = OID::Create();
    source.Set(a, OID(1));
    x.Define(k, new Definition(source(a)));
    EXPECT_EQ(x.Get(k), OID(1));
    x.Set(k, OID(99));
    EXPECT_EQ(x.Get(k), OID(99));
    ASSERT_NE(x.GetDefinition(k), nullptr);
    x.Notify(k);
    EXPECT_EQ(x.Get(k), OID(1));
}

// A pending request collapses further ones until a Set writes the value back,
// and a Set of the same value still clears it.
TEST_F(StoreTest, PendingRequestsCollapseUntilASetClearsThem) {
    x.Set(k, OID(5));
    x.Notify(k); // no definition: only marks the attribute pending
    x.Define(k, constant(OID(7)));
    EXPECT_EQ(x.Get(k), OID(5)); // the Define's own request collapsed
    x.Set(k, OID(5));       // same value: no change, but no longer pending
    x.Notify(k);
    EXPECT_EQ(x.Get(k), OID(7));
}

TEST_F(StoreTest, SettingTheSameValueNotifiesNoDependents) {
    x.Set(k, OID(1));
    Watcher watcher(x(k));
    x.Set(k, OID(1));
    EXPECT_EQ(watcher.calls.size(), 1u); // only the set-up
}

// The default definition --------------------------------------------------------

TEST_F(StoreTest, SettingStarGivesMissingKeysADefaultDefinition) {
    const OID object = x;
    object.Set(Star, OID(42));
    Definition* fallback = x.GetDefinition(OID("missing"));
    ASSERT_NE(fallback, nullptr);
    ASSERT_EQ(fallback->size(), 1);
    EXPECT_EQ(fallback->Get(0), OID(42));
    EXPECT_EQ(x.Get(Star), OID(42)); // also stored as an attribute
    EXPECT_EQ(iterate(x), std::vector<OID>{Star});

    object.Set(k, OID(1)); // an attribute without a definition has none
    EXPECT_EQ(x.GetDefinition(k), nullptr);

    object.Set(Star, OID(43));
    EXPECT_EQ(x.GetDefinition(OID("missing"))->Get(0), OID(43));
}

TEST_F(StoreTest, DefiningStarReplacesTheDefaultOnly) {
    OID object = x;
    Definition* d = constant(OID(1));
    object.Define(Star, d);
    EXPECT_EQ(x.GetDefinition(k), d);
    EXPECT_EQ(x.First(), Null); // no attribute, nothing evaluated
    object.Define(Star, constant(OID(2)));
    EXPECT_EQ(x.GetDefinition(k)->Get(0), OID(2));
}

// Iteration ----------------------------------------------------------------------

TEST_F(StoreTest, IterationGoesByBucketThenNewestFirst) {
    for (int key : {1, 101, 2, 99, 0}) x.Set(OID(key), OID(key));
    EXPECT_EQ(iterate(x), (std::vector<OID>{OID(0), OID(101), OID(1), OID(2), OID(99)}));
    EXPECT_EQ(x.Next(), Null); // stays at the end
    EXPECT_EQ(x.End(), Null);
}

// Past a few attributes an index answers look-ups: the order stays the same, and an
// attribute added during an iteration is seen only when its bucket is still ahead.
TEST_F(StoreTest, IterationOrderHoldsForLargeObjects) {
    const int COUNT = 1000;
    std::vector<int> keys;
    for (int i = 0; i < COUNT; ++i) keys.push_back((i * 7919) % 3001);
    std::vector<OID> expected;
    for (int bucket = 0; bucket < 100; ++bucket) {
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            if (*key % 100 == bucket) expected.push_back(OID(*key));
        }
    }
    for (int key : keys) x.Set(OID(key), OID(key));
    EXPECT_EQ(iterate(x), expected);
    for (int key : keys) ASSERT_EQ(x.Get(OID(key)), OID(key));
    EXPECT_EQ(x.Get(OID(3001)), Null);

    // Added while the cursor stands in bucket 50: bucket 60 is ahead, 40 and 50 behind.
    OID key = x.First();
    while (static_cast<int>(key) % 100 != 50) key = x.Next();
    for (int added : {3040, 3050, 3060}) x.Set(OID(added), OID(1));
    std::vector<OID> rest;
    for (key = x.Next(); key != Null; key = x.Next()) rest.push_back(key);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), OID(3060)), 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), OID(3040)) + std::count(rest.begin(), rest.end(), OID(3050)), 0);
}

// Large objects hold keys of every kind side by side; look-ups find each one, whatever
// else shares its neighbourhood in the index, and nothing that was never set.
TEST_F(StoreTest, LargeObjectsFindKeysOfEveryKind) {
    const struct {
        const char* kind;
        std::function<OID(int)> key;
    } kinds[] = {
        {"numbers in a run", [](int i) { return OID(i); }},
        {"negative numbers", [](int i) { return OID(-1 - i); }},
        {"numbers 16 apart", [](int i) { return OID(100000 + 16 * i); }},
        {"names", [](int i) { return OID(("name" + std::to_string(i)).c_str()); }},
        {"objects", [](int i) { return OID(1, 0, 0, 500000 + static_cast<uint32_t>(i)); }},
        {"floats", [](int i) { return OID(0.5f + static_cast<float>(i)); }},
        {"characters", [](int i) { return OID::FromChar(static_cast<char>(i)); }},
    };
    const int EACH = 200;
    for (const auto& kind : kinds) {
        for (int i = 0; i < EACH; ++i) x.Set(kind.key(i), OID(i));
    }
    for (const auto& kind : kinds) {
        for (int i = 0; i < EACH; ++i) {
            OID key = kind.key(i);
            key.b = 9; // word b takes no part in a key
            ASSERT_EQ(x.Get(key), OID(i)) << kind.kind << " " << i;
        }
        EXPECT_EQ(x.Get(kind.key(EACH)), Null) << kind.kind;
    }
    EXPECT_EQ(iterate(x).size(), 7u * EACH);
}

// An object of some hundreds of thousands of attributes: its index outgrows the heap's
// blocks and its attributes fill more than one block of the store. Every key is found, and
// the order stays by bucket, newest first.
TEST_F(StoreTest, AVeryLargeObjectFindsEveryKeyInOrder) {
    const int COUNT = 300000;
    for (int i = 0; i < COUNT; ++i) x.Set(OID(i), OID(-i));
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(x.Get(OID(i)), OID(-i)) << i;
    EXPECT_EQ(x.Get(OID(COUNT)), Null);
    const std::vector<OID> keys = iterate(x);
    ASSERT_EQ(keys.size(), size_t(COUNT));
    EXPECT_EQ(keys.front(), OID(COUNT - 100));
    EXPECT_EQ(keys.back(), OID(99));
    const auto inOrder = [](const OID& l, const OID& r) { return l.d % 100 < r.d % 100 || (l.d % 100 == r.d % 100 && l.d > r.d); };
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), inOrder));
}

// The object table grows with the objects: each keeps its attributes, identifiers of other
// kinds that end in the same word are other objects, and removing still finds its object.
TEST_F(StoreTest, ObjectsKeepTheirAttributesAsTheTableGrows) {
    const int COUNT = 50000;
    std::vector<OID> made;
    for (int i = 0; i < COUNT; ++i) {
        made.push_back(OID::Create());
        made.back().Set(k, OID(i));
    }
    const auto sameLastWord = [&](int i) { return OID(static_cast<int>(made[i].d)); };
    for (int i = 0; i < COUNT; i += 100) sameLastWord(i).Set(k, OID(-i));
    for (int i = 0; i < COUNT; i += 2) Object::Remove(made[i]);
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(made[i].Get(k), i % 2 ? OID(i) : Null) << i;
    for (int i = 0; i < COUNT; i += 100) ASSERT_EQ(sameLastWord(i).Get(k), OID(-i)) << i;
}

// The memory of a removed object's attributes is used again by the next objects.
TEST_F(StoreTest, AttributesOfARemovedObjectServeTheNextOnes) {
    const OID first = OID::Create(), second = OID::Create();
    for (int i = 0; i < 200; ++i) first.Set(OID(i), OID(i));
    Object::Remove(first);
    for (int i = 0; i < 300; ++i) second.Set(OID(i), OID(-i));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(second.Get(OID(i)), OID(-i)) << i;
    EXPECT_EQ(first.Get(OID(5)), Null);
}

TEST_F(StoreTest, IterationVisitsAttributesThatOnlyHoldDependents) {
    Watcher watcher(x(k));
    EXPECT_EQ(iterate(x), std::vector<OID>{k});
    EXPECT_EQ(x.Get(k), Null);
}

TEST_F(StoreTest, IterationOfAnEmptyObjectEndsAtOnce) {
    EXPECT_EQ(x.First(), Null);
    EXPECT_EQ(x.Next(), Null);
}

} // namespace
