// Script macros: named texts under local.core.macros, run by name or by their trigger.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "object.h"
#include "ttx.h"

namespace tulve {

class Macros : public Triggerable {
public:
    // Triggered macros may set off further triggers; past this depth they are refused.
    static constexpr int MAX_TRIGGER_DEPTH = 64;
    // A macro that re-arms its own trigger would run for ever; past this many
    // triggered runs within one outermost store operation they are refused.
    static constexpr uint32_t MAX_TRIGGERED_RUNS = 1000;

    explicit Macros(const OID& collection);
    ~Macros() override;
    void OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) override;

    // The collection in use: the object under local.core.macros.
    static OID collection();
    // The whole text of a macro's command into text; false, with nothing read, when it
    // holds more than most characters.
    static bool command(const OID& macro, size_t most, std::string& text);
    // Runs, once each and in the order they were registered, the macros whose everyframe is
    // true. Each run has the budget of one triggered run; a macro that fails or exceeds it is
    // stopped with one error naming it, and its everyframe becomes false.
    void runEveryFrame();
    // Where a macro's text was written: a triggered macro reports its lines there.
    void remember(const OID& macro, const OID& name, const std::string& file, int line);

private:
    struct Origin {
        OID name;
        std::string file;
        int line = 1;
    };

    // Runs the macro's text; false when it could not, or stopped on an error.
    bool run(const OID& macro);
    bool withinRunBound(const OID& macro);
    std::string nameOf(const OID& macro) const;
    void everyFrame(const OID& macro, bool on);
    bool registered(const OID& macro) const;

    std::map<OID, Origin> m_origins;
    OID m_collection;
    OID m_trigger;
    OID m_everyframe;
    std::vector<OID> m_frameMacros; // registration order
    std::vector<OID> m_running;     // this frame's, so that runs may register and drop macros
    int m_depth = 0;
    OperationCounter m_runs;
};

} // namespace tulve
