// Timings of the object store's hot paths, with a plain hash map keyed by the
// same identifiers as the baseline, and the heap allocations each path makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "objectdb/tulve.h"
#include "support/allocation_counter.h"

namespace {

using tulve::OID;

const int ATTRIBUTES = 40; // a few dozen, as on an engine component's object
const int NAMES = 2000;    // names known besides the built-in ones
const int STATEMENTS = 100000;

// Word b takes no part in identifier equality, so none in the hash either.
struct OIDHash {
    std::size_t operator()(const OID& id) const noexcept {
        const uint64_t high = (static_cast<uint64_t>(id.a) << 32) | id.c;
        return static_cast<std::size_t>(high * 0x9E3779B97F4A7C15ull) ^ id.d;
    }
};
using Baseline = std::unordered_map<OID, OID, OIDHash>;

// A fresh database for the length of one benchmark.
struct Database {
    Database() { tulve::Initialise(); }
    ~Database() { tulve::Finalise(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
};

std::string numbered(const char* prefix, int n) {
    std::string word(prefix);
    word += std::to_string(n);
    return word;
}

std::vector<OID> attributeKeys() {
    std::vector<OID> keys;
    for (int i = 0; i < ATTRIBUTES; ++i) keys.emplace_back(numbered("attribute", i).c_str());
    return keys;
}

// The key every read and write below uses: one in the middle of the object.
OID probeKey(const std::vector<OID>& keys) { return keys[ATTRIBUTES / 2]; }

void fill(const OID& object, const std::vector<OID>& keys) {
    for (int i = 0; i < ATTRIBUTES; ++i) object.Set(keys[i], OID(i));
}

Baseline baseline(const std::vector<OID>& keys) {
    Baseline map;
    for (int i = 0; i < ATTRIBUTES; ++i) map[keys[i]] = OID(i);
    return map;
}

// Reports the allocations made by the timed loop, per iteration.
class AllocationMeter {
public:
    explicit AllocationMeter(benchmark::State& state) : m_state(state) {}
    ~AllocationMeter() {
        const double iterations = m_state.iterations() ? static_cast<double>(m_state.iterations()) : 1.0;
        m_state.counters["allocs/iter"] = static_cast<double>(m_counter.count()) / iterations;
    }
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

private:
    benchmark::State& m_state;
    testsupport::AllocationCounter m_counter;
};

class CountingHandler : public tulve::Triggerable {
public:
    void OnTrigger(const OID&, const OID&, const OID&, const OID&) override { ++calls; }
    int64_t calls = 0;
};

const OID VALUES[2] = {OID(1), OID(2)};

// Reads -------------------------------------------------------------------

void StoreGet(benchmark::State& state) {
    Database db;
    const std::vector<OID> keys = attributeKeys();
    const OID object = OID::Create();
    fill(object, keys);
    OID key = probeKey(keys);
    AllocationMeter meter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(object.Get(key));
    }
}
BENCHMARK(StoreGet);

void BaselineGet(benchmark::State& state) {
    const std::vector<OID> keys = [] {
        Database db;
        return attributeKeys();
    }();
    const Baseline map = baseline(keys);
    OID key = probeKey(keys);
    AllocationMeter meter(state);
    for (auto _ : state) {
        // An opaque key, so that hashing it cannot be hoisted out of the loop.
        benchmark::DoNotOptimize(key);
        const auto it = map.find(key);
        benchmark::DoNotOptimize(it != map.end() ? it->second : OID());
    }
}
BENCHMARK(BaselineGet);

// Writes ------------------------------------------------------------------

void StoreSetWithHandler(benchmark::State& state) {
    Database db;
    CountingHandler handler;
    const std::vector<OID> keys = attributeKeys();
    const OID object = handler.notifier();
    fill(object, keys);
    handler.calls = 0;
    const OID key = probeKey(keys);
    int turn = 0;
    {
        AllocationMeter meter(state);
        for (auto _ : state) object.Set(key, VALUES[turn ^= 1]);
    }
    if (handler.calls != state.iterations()) state.SkipWithError("the handler missed a change");
}
BENCHMARK(StoreSetWithHandler);

void BaselineSet(benchmark::State& state) {
    const std::vector<OID> keys = [] {
        Database db;
        return attributeKeys();
    }();
    Baseline map = baseline(keys);
    OID key = probeKey(keys);
    int turn = 0;
    AllocationMeter meter(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        map[key] = VALUES[turn ^= 1];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BaselineSet);

// B.k is defined as the path A.x, so every change of A.x re-evaluates it.
void StoreSetWithDependent(benchmark::State& state) {
    Database db;
    OID a = OID::Create(), b = OID::Create();
    const OID x("x"), k("k");
    a.Set(x, OID(0));
    b.Define(k, new tulve::Definition(a(x)));
    int turn = 0;
    // The first changes size the dependents lists that later ones reuse.
    for (int i = 0; i < 4; ++i) a.Set(x, VALUES[turn ^= 1]);
    {
        AllocationMeter meter(state);
        for (auto _ : state) a.Set(x, VALUES[turn ^= 1]);
    }
    if (b.Get(k) != VALUES[turn]) state.SkipWithError("the definition was not re-evaluated");
}
BENCHMARK(StoreSetWithDependent);

// Names -------------------------------------------------------------------

void addNames() {
    for (int i = 0; i < NAMES; ++i) OID(numbered("name", i).c_str());
}

void NameToIdentifier(benchmark::State& state) {
    Database db;
    addNames();
    const OID width("width");
    {
        AllocationMeter meter(state);
        for (auto _ : state) benchmark::DoNotOptimize(OID("width"));
    }
    if (OID("width") != width) state.SkipWithError("the name changed its identifier");
}
BENCHMARK(NameToIdentifier);

void IdentifierToName(benchmark::State& state) {
    Database db;
    addNames();
    const OID width("width");
    const char* name = OID::LookupIndex(width);
    if (!name || std::string(name) != "width") state.SkipWithError("the identifier has no name");
    AllocationMeter meter(state);
    for (auto _ : state) benchmark::DoNotOptimize(OID::LookupIndex(width));
}
BENCHMARK(IdentifierToName);

// Parsing -----------------------------------------------------------------

// Statements in blocks of a hundred per object: plain assignments, set
// literals and live definitions that read an earlier attribute of the block.
// Keys are numbered modulo distinctKeys, so it sets how many names there are.
std::string script(int distinctKeys) {
    std::string text;
    for (int i = 0; i < STATEMENTS; ++i) {
        const std::string object = numbered("o", i / 100);
        const int key = i % distinctKeys;
        const std::string n = std::to_string(key);
        const std::string earlier = object + "(" + numbered("x", key - key % 4) + ")";
        switch (key % 4) {
        case 0: text += object + "(x" + n + ") = " + n + ";\n"; break;
        case 1: text += object + "(s" + n + ") = {(a, " + n + "), (b, 2.5), (c, 'c')};\n"; break;
        case 2: text += object + "(y" + n + ") = " + earlier + ";\n"; break;
        case 3: text += object + "(z" + n + ") = " + earlier + " + (1);\n"; break;
        }
    }
    return text;
}

// The database is set up and torn down outside the timed part.
void ParseScript(benchmark::State& state) {
    const std::string text = script(static_cast<int>(state.range(0)));
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tulve::Initialise();
        state.ResumeTiming();
        tulve::Parser parser;
        {
            testsupport::AllocationCounter counter;
            parser << text.c_str();
            allocations += counter.count();
        }
        state.PauseTiming();
        const bool parsed = parser.error() == tulve::Parser::E_NONE;
        tulve::Finalise();
        if (!parsed) {
            state.SkipWithError(parser.errorMessage());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * STATEMENTS);
    state.counters["allocs/statement"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * STATEMENTS);
}
// Every key a new name, and keys drawn from a thousand names.
BENCHMARK(ParseScript)->Arg(STATEMENTS)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
