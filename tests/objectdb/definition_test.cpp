// Definitions: evaluation, operators, dependencies, assignment and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "store_helpers.h"
#include "support/database_fixture.h"

using namespace tulve;
using testsupport::CapturedOutput;
using testsupport::Recorder;
using testsupport::text;
using testsupport::words;

namespace {

const OID SIN = device(DEV_MATH_SIN);
const OID COS = device(DEV_MATH_COS);

// Each test starts from the base fixture's fresh database, then SetUp gives it two named keys, k
// and v, and a newly created object x.
class DefinitionTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        k = OID("k");
        v = OID("v");
        x = OID::Create();
    }

    // The number of lines in a captured text.
    static int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

    OID k, v, x;
};

// A definition built from its elements, for tables.
Definition def(std::initializer_list<OID> elements) {
    // Each call d(e) appends e as the next element, so def({OID(3), Add, OID(4)}) is the
    // three-element definition that prints as 3(add)(4).
    Definition d;
    for (const OID& e : elements) d(e);
    return d;
}

// Operators ------------------------------------------------------------------

TEST_F(DefinitionTest, Operators) {
    // x(k) holds 10 for the "path then operator" case: x then k reads 10, and Add 1 gives 11.0.
    x.Set(k, OID(10));
    // As an operand the character counts as its code: 1.5 mul 'a' is 1.5 * 97 = 145.5.
    const OID a = OID::FromChar('a');
    // The cases fix these rules. Operators apply strictly left to right, so 1 add 2 mul 4 is (1 +
    // 2) * 4 = 12.0. Add, sub, mul and div give doubles. Mod gives an int, truncates floats and
    // keeps the left sign. Mod by zero and INT_MIN mod -1 both give 0. A missing right operand
    // acts as Null, which counts as zero, so 7 add gives 7.0 and -1 less gives True.
    const struct {
        const char* label;
        Definition d;
        OID expected;
    } cases[] = {
        {"add gives a double", def({OID(3), Add, OID(4)}), OID(7.0)},
        {"sub", def({OID(5), Sub, OID(7)}), OID(-2.0)},
        {"mul of float and character", def({OID(1.5f), Mul, a}), OID(145.5)},
        {"div", def({OID(1), Div, OID(4)}), OID(0.25)},
        {"div by zero", def({OID(1), Div, OID(0)}), Infinity},
        {"negative div by zero stays a double", def({OID(-1), Div, OID(0)}), OID(-HUGE_VAL)},
        {"mod", def({OID(7), Mod, OID(4)}), OID(3)},
        {"mod keeps the left sign", def({OID(-7), Mod, OID(4)}), OID(-3)},
        {"mod truncates floats", def({OID(7.9f), Mod, OID(2)}), OID(1)},
        {"mod by zero", def({OID(7), Mod, OID(0)}), OID(0)},
        {"INT_MIN mod -1", def({OID(INT_MIN), Mod, OID(-1)}), OID(0)},
        {"less", def({OID(2), Less, OID(3)}), True},
        {"less, equal", def({OID(3), Less, OID(3)}), False},
        {"less of a float and an int", def({OID(2.5f), Less, OID(3)}), True},
        {"compare", def({a, Compare, a}), True},
        {"compare is on identifiers, not numbers", def({OID(1), Compare, OID(1.0f)}), False},
        {"left to right, no precedence", def({OID(1), Add, OID(2), Mul, OID(4)}), OID(12.0)},
        {"path then operator", def({x, k, Add, OID(1)}), OID(11.0)},
        {"missing right operand of add is Null", def({OID(7), Add}), OID(7.0)},
        {"missing right operand of mod is Null", def({OID(7), Mod}), OID(0)},
        {"missing right operand of less is Null", def({OID(-1), Less}), True},
        {"missing right operand of compare is Null", def({Null, Compare}), True},
    };
    // Results are compared by words, so a double 7.0 and an int 7 count as different.
    for (const auto& c : cases) EXPECT_EQ(words(c.d.Evaluate(Null, Null, false)), words(c.expected)) << c.label;
}

// 0 div 0 yields a double NaN, and less against NaN is False in either order, as in plain double
// comparison.
TEST_F(DefinitionTest, NotANumberFollowsIEEE) {
    const OID nan = def({OID(0), Div, OID(0)}).Evaluate(Null, Null, false);
    EXPECT_TRUE(nan.isDouble());
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    EXPECT_EQ(def({nan, Less, OID(1)}).Evaluate(Null, Null, false), False);
    EXPECT_EQ(def({OID(1), Less, nan}).Evaluate(Null, Null, false), False);
}

// The right operand x(v) is a nested path read in full before Mul applies, so 2 * 5 gives 10.0.
TEST_F(DefinitionTest, OperandsMayBeNestedPaths) {
    x.Set(k, OID(2));
    x.Set(v, OID(5));
    Definition d;
    d(x)(k)(Mul)(x(v));
    EXPECT_EQ(words(d.Evaluate(Null, Null, false)), words(OID(10.0)));
}

TEST_F(DefinitionTest, SineAndCosineInDegrees) {
    // x(k) holds the SIN device, so the last case reads the function from a path and takes
    // sin(-90) = -1.
    x.Set(k, SIN);
    const struct {
        const char* label;
        Definition d;
        float expected;
    } cases[] = {
        {"sin 90", def({SIN, OID(90)}), 1.0f},
        {"sin 30", def({SIN, OID(30.0f)}), 0.5f},
        {"cos 180", def({COS, OID(180)}), -1.0f},
        {"cos 60", def({COS, OID(60)}), 0.5f},
        {"then an operator", def({SIN, OID(90), Add, OID(1)}), 2.0f},
        {"a function read from a path", def({x, k, OID(-90)}), -1.0f},
    };
    // Results are compared to within 1e-6 because the conversion from degrees is inexact. The
    // isFloat check after the loop shows an int argument still yields a float.
    for (const auto& c : cases) {
        const OID result = c.d.Evaluate(Null, Null, false);
        EXPECT_NEAR(result.toFloat(), c.expected, 1e-6) << c.label;
    }
    EXPECT_TRUE(def({SIN, OID(90)}).Evaluate(Null, Null, false).isFloat());
    // A nested definition serves as the argument: cos(30 add 30) is cos 60 = 0.5.
    Definition nested;
    nested(COS)(def({OID(30), Add, OID(30)}));
    EXPECT_NEAR(nested.Evaluate(Null, Null, false).toFloat(), 0.5f, 1e-6);
}

// Paths ----------------------------------------------------------------------

TEST_F(DefinitionTest, PathsFollowStoredValues) {
    const OID window("window"), width("width");
    const OID windowObject = OID::Create();
    // window is an attribute of QEN holding windowObject, so the path QEN, window, width reads
    // 640.
    QEN.Set(window, windowObject);
    windowObject.Set(width, OID(640));
    EXPECT_EQ(QEN(window)(width).Evaluate(Null, Null, false), OID(640));
    // With the last flag true, evaluation stops before the final step and returns the object that
    // holds width rather than its value.
    EXPECT_EQ(QEN(window)(width).Evaluate(Null, Null, true), windowObject);
    EXPECT_EQ(QEN(OID("nothing"))(width).Evaluate(Null, Null, false), Null); // a broken path
    // An empty definition evaluates to Null, while a single element evaluates to itself.
    EXPECT_EQ(Definition().Evaluate(Null, Null, false), Null);
    EXPECT_EQ(def({OID(5)}).Evaluate(Null, Null, false), OID(5));
}

TEST_F(DefinitionTest, EvaluationReadsStoredValuesWithoutEvaluatingTheirDefinitions) {
    // Define attaches the definition; the Set that follows overwrites only the stored value.
    x.Define(v, new Definition(def({OID(2)})));
    x.Set(v, OID(3)); // the definition stays; the stored value is 3
    EXPECT_EQ(x(v).Evaluate(Null, Null, false), OID(3));
}

// Evaluate's first two arguments are the context: This stands for the object o, and Star for the
// key.
TEST_F(DefinitionTest, ThisAndStarStandForTheContext) {
    const OID o = OID::Create(), p = OID::Create();
    o.Set(k, OID(1));
    p.Set(k, OID(2));
    p.Set(o, OID(3));
    EXPECT_EQ(def({This, k}).Evaluate(o, v, false), OID(1));
    EXPECT_EQ(words(def({This}).Evaluate(o, v, false)), words(This)); // replaced only before a further element
    EXPECT_EQ(def({p, Star}).Evaluate(o, k, false), OID(2));
    // Here This is replaced by o and used as a key of p, so p(o) gives 3.
    EXPECT_EQ(def({p, This}).Evaluate(o, k, false), OID(3));
    o.Set(v, OID(4));
    EXPECT_EQ(def({Star, k}).Evaluate(o, v, false), Null); // "*" first becomes the key, v
    v.Set(k, OID(5));
    EXPECT_EQ(def({Star, k}).Evaluate(o, v, false), OID(5));
}

// A nested first element is evaluated in place, and Get then reports its result, chosen, rather
// than the nested definition.
TEST_F(DefinitionTest, NestedElementsAreEvaluatedInPlace) {
    const OID chosen = OID::Create();
    x.Set(k, chosen);
    chosen.Set(v, OID(8));
    Definition d;
    d(def({x, k}))(v);
    EXPECT_EQ(d.Evaluate(Null, Null, false), OID(8));
    EXPECT_EQ(d.Get(0), chosen);
    EXPECT_EQ(d.Get(1), v);
    EXPECT_EQ(d.Get(2), Null); // past the end
}

// Dependencies ---------------------------------------------------------------

TEST_F(DefinitionTest, ADefinedAttributeFollowsWhatItReads) {
    // Define evaluates at once, giving 3.0 because Add yields a double. It then re-evaluates
    // whenever either attribute it reads changes.
    const OID source = OID::Create(), sum("sum");
    source.Set(k, OID(1));
    source.Set(v, OID(2));
    x.Define(sum, new Definition(source(k)(Add)(source(v))));
    EXPECT_EQ(x.Get(sum), OID(3.0));
    source.Set(v, OID(10));
    EXPECT_EQ(x.Get(sum), OID(11.0));
    source.Set(k, OID(5));
    EXPECT_EQ(x.Get(sum), OID(15.0));
}

TEST_F(DefinitionTest, ThisInADefinitionIsTheDefinedObject) {
    x.Set(k, OID(4));
    // This inside a definition is bound to the object it is defined on, so x(v) tracks x(k) * 2.
    x.Define(v, new Definition(def({This, k, Mul, OID(2)})));
    EXPECT_EQ(x.Get(v), OID(8.0));
    x.Set(k, OID(5));
    EXPECT_EQ(x.Get(v), OID(10.0));
}

// Each re-evaluation registers the dependencies of the path it took this time.
TEST_F(DefinitionTest, DependenciesFollowThePathActuallyTaken) {
    const OID sel("sel"), val("val");
    const OID first = OID::Create(), second = OID::Create();
    first.Set(val, OID(1));
    second.Set(val, OID(2));
    x.Set(sel, first);

    // n is the Recorder's notifier, so each change to n's attributes lands in watcher.changes; the
    // counts below show which Sets re-ran the definition.
    Recorder watcher;
    OID n = watcher.notifier();
    n.Define(k, new Definition(def({x, sel, val})));
    EXPECT_EQ(n.Get(k), OID(1));

    x.Set(sel, second);
    EXPECT_EQ(n.Get(k), OID(2));
    // The count is taken after the switch to second, so later comparisons measure only what the
    // changes to first and second cause.
    const size_t calls = watcher.changes.size();

    first.Set(val, OID(100)); // no longer on the path
    EXPECT_EQ(n.Get(k), OID(2));
    EXPECT_EQ(watcher.changes.size(), calls);

    second.Set(val, OID(20));
    EXPECT_EQ(n.Get(k), OID(20));
    EXPECT_EQ(watcher.changes.size(), calls + 1);
}

// The nested first element reads x(k) without watching it. The path step v on the object it
// returns is watched, and once triggered the whole definition reruns.
TEST_F(DefinitionTest, TheFirstElementRegistersNoDependencies) {
    const OID first = OID::Create(), second = OID::Create();
    first.Set(v, OID(1));
    second.Set(v, OID(2));
    x.Set(k, first);
    Definition d;
    d(def({x, k}))(v);
    OID n = OID::Create();
    n.Define(OID("watch"), new Definition(d));
    EXPECT_EQ(n.Get(OID("watch")), OID(1));

    x.Set(k, second); // read by the nested first element, which watches nothing
    EXPECT_EQ(n.Get(OID("watch")), OID(1));
    first.Set(v, OID(5)); // read by a path step: watched
    // The rerun reads x(k) again, which now yields second, so the result is 2, not 5.
    EXPECT_EQ(n.Get(OID("watch")), OID(2));
}

// With a Null context nothing registers as a dependent. The First/Next walk shows x still holds
// only k, and reading a missing key added nothing.
TEST_F(DefinitionTest, EvaluationWithoutContextWatchesNothing) {
    x.Set(k, OID(1));
    EXPECT_EQ(x(k).Evaluate(Null, Null, false), OID(1));
    EXPECT_EQ(x(OID("unread")).Evaluate(Null, Null, false), Null);
    EXPECT_EQ(x.First(), k); // no attribute was made to hold dependents
    EXPECT_EQ(x.Next(), Null);
}

// A definition that keeps re-triggering itself is stopped, reported once, and the
// database carries on.
TEST_F(DefinitionTest, ASelfTriggeringDefinitionIsStopped) {
    // CapturedOutput collects the reports made during the test, and clear() empties them between
    // stages.
    CapturedOutput captured;
    const OID y("y"), step("step");
    x.Set(step, OID(1));
    // Each evaluation of y + step changes y, which triggers y again. The run is cut after
    // Object::MAX_EVALUATIONS evaluations: starting from Null, which counts as zero, and adding 1
    // each time, it leaves MAX_EVALUATIONS.
    x.Define(y, new Definition(x(y)(Add)(x(step))));
    const std::string reports = captured.reports();
    EXPECT_EQ(lines(reports), 1);
    EXPECT_NE(reports.find("error: the definition of " + text(x) + "(y) keeps re-triggering itself"), std::string::npos)
        << reports;
    EXPECT_EQ(words(x.Get(y)), words(OID(static_cast<double>(Object::MAX_EVALUATIONS))));
    // Stopping must unwind completely, leaving ttx depth at zero and available equal to made.
    EXPECT_EQ(ttx::depth(), 0);
    EXPECT_EQ(ttx::available(), ttx::made());

    // A later change is a new operation: the definition runs again, and is stopped again.
    captured.clear();
    // The new run starts from the stored MAX_EVALUATIONS and adds 2 in each of MAX_EVALUATIONS
    // more evaluations, giving 3 * MAX_EVALUATIONS.
    x.Set(step, OID(2));
    EXPECT_EQ(lines(captured.reports()), 1);
    EXPECT_EQ(words(x.Get(y)), words(OID(3.0 * Object::MAX_EVALUATIONS)));

    // Everything else still works.
    captured.clear();
    const OID other = OID::Create();
    other.Set(k, OID(1));
    other.Define(v, new Definition(def({other, k, Add, OID(1)})));
    other.Set(k, OID(5));
    EXPECT_EQ(other.Get(v), OID(6.0));
    EXPECT_EQ(captured.reports(), "");
}

// p(v) and q(v) read each other, so the second Define closes the cycle; the whole cycle gives a
// single report line.
TEST_F(DefinitionTest, AMutualCycleIsStoppedWithOneLine) {
    CapturedOutput captured;
    const OID p = OID::Create(), q = OID::Create();
    p.Define(v, new Definition(def({q, v, Add, OID(1)})));
    q.Define(v, new Definition(def({p, v, Add, OID(1)})));
    EXPECT_EQ(lines(captured.reports()), 1) << captured.reports();
    EXPECT_EQ(ttx::depth(), 0);
}

// Each reader queues its re-evaluation while the change is processed, however many.
TEST_F(DefinitionTest, EveryReaderFollowsAChange) {
    CapturedOutput captured;
    // Reader i expects value + i as a double after each Set, and an empty report shows no reader
    // was cut off.
    const int READERS = 1200;
    std::vector<OID> readers;
    for (int i = 0; i < READERS; ++i) {
        readers.push_back(OID::Create());
        readers.back().Define(v, new Definition(def({x, k, Add, OID(i)})));
    }
    for (int value : {5, 7}) {
        x.Set(k, OID(value));
        int stale = 0;
        // A bool adds as 0 or 1, so stale counts the readers whose value differs from the expected
        // sum.
        for (int i = 0; i < READERS; ++i) stale += readers[i].Get(v) != OID(static_cast<double>(value + i));
        EXPECT_EQ(stale, 0) << "after setting " << value;
    }
    EXPECT_EQ(captured.reports(), "");
}

// Readers of one attribute hear of its change in the order of (reader object, reader key),
// whatever order they started reading in, however many there are, and each once even when it
// reads the attribute twice. A reader that joins after a change, out of that order, takes its
// place in it at the next change.
TEST_F(DefinitionTest, ReadersAreNotifiedInIdentifierOrderOnceEach) {
    // Three keys per object give 300 and 900 readers from 100 and 300 objects.
    for (int count : {300, 900}) {
        SCOPED_TRACE(count);
        const OID source = OID::Create();
        const OID late = OID::Create(); // made first, so it sorts before the others
        std::vector<OID> objects;
        for (int i = 0; i < count / 3; ++i) objects.push_back(OID::Create());
        const OID keys[] = {OID("reader_z"), OID("reader_a"), OID("reader_m")};
        struct Reader {
            OID object, key;
        };
        std::vector<Reader> readers;
        for (const OID& object : objects) {
            for (const OID& key : keys) readers.push_back(Reader{object, key});
        }
        Recorder heard;
        // The Recorder is the triggerable of every reader object, so heard.changes lists
        // notifications in the order they arrive.
        for (const OID& object : objects) object.SetTriggerable(&heard);
        late.SetTriggerable(&heard);
        // Started in a scrambled order; every other reader reads the source twice.
        for (size_t i = 0; i < readers.size(); ++i) {
            // 7919 shares no factor with 300 or 900, so (i * 7919) mod size visits every reader
            // exactly once, in a scrambled order.
            const Reader& r = readers[(i * 7919) % readers.size()];
            // For odd i the definition is source k add (source k), reading the same attribute
            // twice.
            r.object.Define(r.key, new Definition(i % 2 ? def({source, k, Add})(def({source, k})) : def({source, k})));
        }
        std::vector<std::pair<std::array<uint32_t, 4>, std::array<uint32_t, 4>>> expected;
        for (const Reader& r : readers) expected.push_back({words(r.object), words(r.key)});
        // The expected order sorts by the object's words, then the key's words.
        std::sort(expected.begin(), expected.end());

        // Returns the (object, key) words of the changes heard since the last call, then empties
        // heard.
        auto order = [&] {
            std::vector<std::pair<std::array<uint32_t, 4>, std::array<uint32_t, 4>>> result;
            for (const testsupport::Change& c : heard.changes) result.push_back({words(c.object), words(c.key)});
            heard.changes.clear();
            return result;
        };
        for (int value : {1, 2}) {
            heard.changes.clear();
            source.Set(k, OID(value));
            EXPECT_EQ(order(), expected) << "change to " << value;
        }
        // late was created before every object in objects, so its reader sorts first and is
        // inserted at the front.
        late.Define(keys[0], new Definition(def({source, k})));
        expected.insert(expected.begin(), {words(late), words(keys[0])});
        heard.changes.clear();
        source.Set(k, OID(3));
        EXPECT_EQ(order(), expected) << "after a late reader";
        // heard is local to the loop iteration, so the objects drop their pointer to it before it
        // goes away.
        for (const OID& object : objects) object.SetTriggerable(nullptr);
        late.SetTriggerable(nullptr);
    }
}

// Stopped, it still reads itself: a later change of its input starts it again.
TEST_F(DefinitionTest, AStoppedDefinitionStaysAReader) {
    CapturedOutput captured;
    // x(k) defined as x(k) add 1 triggers itself at once and is stopped, giving one report.
    x.Define(k, new Definition(def({x, k, Add, OID(1)})));
    EXPECT_EQ(lines(captured.reports()), 1);
    // Setting 0 starts the cycle again, and the second stop leaves 0 plus MAX_EVALUATIONS
    // additions of 1.
    x.Set(k, OID(0));
    EXPECT_EQ(lines(captured.reports()), 2);
    EXPECT_EQ(words(x.Get(k)), words(OID(static_cast<double>(Object::MAX_EVALUATIONS))));
}

TEST_F(DefinitionTest, NotifyAfterAStoppedCycleRunsItAgain) {
    CapturedOutput captured;
    x.Define(k, new Definition(def({x, k, Add, OID(1)})));
    EXPECT_EQ(lines(captured.reports()), 1);
    // Notify reruns from the stored MAX_EVALUATIONS, adding MAX_EVALUATIONS more, for 2 *
    // MAX_EVALUATIONS.
    x.Notify(k);
    EXPECT_EQ(lines(captured.reports()), 2);
    EXPECT_EQ(words(x.Get(k)), words(OID(2.0 * Object::MAX_EVALUATIONS)));
}

// Assignment -------------------------------------------------------------------

TEST_F(DefinitionTest, AssigningAnObjectRecordsItsContainer) {
    const OID y = OID::Create();
    // Assigning a created object records x as its Parent; assigning the number 5 leaves OID(5)
    // without a Parent.
    x(k).Assign(y);
    EXPECT_EQ(x.Get(k), y);
    EXPECT_EQ(y.Get(Parent), x);

    x(v).Assign(OID(5));
    EXPECT_EQ(x.Get(v), OID(5));
    EXPECT_EQ(OID(5).Get(Parent), Null);
}

TEST_F(DefinitionTest, AssignWalksThePath) {
    const OID inner = OID::Create();
    x.Set(k, inner);
    // Assign reads every element but the last to reach the object, and uses the last element as
    // the key.
    def({x, k, v}).Assign(OID(7));
    EXPECT_EQ(inner.Get(v), OID(7));

    def({k}).Assign(OID(8)); // one element: object and key are the same
    EXPECT_EQ(k.Get(k), OID(8));
}

// Null never holds an attribute: the write is dropped and the caller told so.
TEST_F(DefinitionTest, AssignThroughABrokenPathWritesNothing) {
    const OID y = OID::Create();
    EXPECT_FALSE(def({x, OID("missing"), v}).Assign(y));
    EXPECT_FALSE(def({x, OID("missing"), v}).Assign(def({x, k})));
    EXPECT_EQ(x.Get(OID("missing")), Null);
    EXPECT_EQ(y.Get(Parent), Null);
    EXPECT_EQ(Null.First(), Null);
    EXPECT_TRUE(def({x, v}).Assign(y));
    // missingObject gives the index of the element whose read yields Null, here 1 for the missing
    // key, or -1 when every object on the path exists; x(v) is y after the Assign above.
    EXPECT_EQ(def({x, OID("missing"), v}).missingObject(), 1);
    EXPECT_EQ(def({x, v, k}).missingObject(), -1);
}

TEST_F(DefinitionTest, AssigningADefinitionDefinesACopy) {
    const OID source = OID::Create();
    source.Set(v, OID(1));
    const Definition formula = source(v);
    // The held definition is a separate copy that prints the same and keeps following source(v).
    x(k).Assign(formula);
    EXPECT_EQ(x.Get(k), OID(1));
    Definition* held = x.GetDefinition(k);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &formula);
    EXPECT_EQ(text(*held), text(formula));
    source.Set(v, OID(2));
    EXPECT_EQ(x.Get(k), OID(2));
}

// Copies and printing ----------------------------------------------------------

TEST_F(DefinitionTest, CopiesAreDeep) {
    const OID a("a"), b("b"), c("c");
    // The nested element c(d) must be copied deeply, since original is destroyed before the copies
    // are printed. The self-assignment after that must leave the contents unchanged.
    auto original = std::make_unique<Definition>();
    (*original)(a)(b)(c(OID("d")));
    Definition copy(*original);
    Definition assigned;
    assigned(OID(1));
    assigned = *original;
    original.reset(); // the copies' nested parts must not go with it
    EXPECT_EQ(text(copy), "a(b)(c(d))");
    EXPECT_EQ(text(assigned), "a(b)(c(d))");
    assigned = assigned;
    EXPECT_EQ(text(assigned), "a(b)(c(d))");
}

// Sums 1 + 2 + ... + n of one to twenty-three elements: those that fit within a definition
// and those past it, copied and assigned between every two lengths, longer and shorter.
TEST_F(DefinitionTest, DefinitionsOfEveryLengthKeepTheirElementsThroughCopies) {
    const int MOST = 12;
    std::vector<Definition> sums(MOST + 1);
    for (int n = 1; n <= MOST; ++n) {
        // The first number stands alone, and each later one is preceded by Add, so sums[n] has 2n
        // - 1 elements.
        for (int i = 1; i <= n; ++i) (i == 1 ? sums[n] : sums[n](Add))(OID(i));
    }
    const auto sumTo = [](int n) { return n * (n + 1) / 2.0; };
    for (int n = 1; n <= MOST; ++n) {
        SCOPED_TRACE(n);
        const Definition copied(sums[n]);
        EXPECT_EQ(copied.size(), 2 * n - 1);
        EXPECT_EQ(static_cast<double>(copied.Evaluate(Null, Null, false)), sumTo(n));
        // prefix(2n - 2) drops the last number and leaves a trailing Add whose missing operand
        // counts as zero; for n = 3, 1 add 2 add gives 3.0.
        EXPECT_EQ(static_cast<double>(sums[n].prefix(2 * n - 2).Evaluate(Null, Null, false)), sumTo(n - 1));
        for (int from = 1; from <= MOST; ++from) {
            Definition assigned(sums[from]);
            assigned = sums[n];
            EXPECT_EQ(assigned.size(), 2 * n - 1) << from;
            EXPECT_EQ(static_cast<double>(assigned.Evaluate(Null, Null, false)), sumTo(n)) << from;
        }
    }
}

// A path prints as its first element followed by each further element in parentheses. Operators
// print by name, This, Star and Parent as ".", "*" and "..", devices by name, characters quoted,
// and an empty definition as "".
TEST_F(DefinitionTest, Printing) {
    const struct {
        Definition d;
        std::string expected;
    } cases[] = {
        {QEN(OID("window"))(OID("width")), "qen(window)(width)"},
        {OID("a")(OID("b"))(OID("c")(OID("d"))), "a(b)(c(d))"},
        {def({OID(3), Add, OID(4.5f)}), "3(add)(4.5)"},
        {def({This, Star, Parent}), ".(*)(..)"},
        {def({SIN, OID::FromChar('z')}), "DEV_MATH_SIN('z')"},
        {Definition(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.d), c.expected);
}

} // namespace
