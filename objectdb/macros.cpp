/*
 * Runs script macros that are stored as objects in the macros collection, and implements the
 * parser's macro definition and macro call. The Macros handler becomes the triggerable of the
 * collection and of each macro stored in it. So OnTrigger hears when a macro is stored or replaced
 * under a name, when its trigger becomes true and when its everyframe changes. A triggered run
 * parses the macro's command text in a fresh Parser, bounded by nesting depth, a per-operation run
 * count and text size. Parser::Init creates the collection before it makes the handler, and
 * BeginMacro records each macro's file and line for its errors.
 */
#include "macros.h"

#include <algorithm>
#include <sstream>

#include "diagnostics.h"
#include "parser.h"
#include "tstring.h"
#include "ttx.h"

namespace tulve {

namespace {

const char* const MACROS = "macros";
const char* const COMMAND = "command";

} // namespace

// The handler ---------------------------------------------------------------

Macros::Macros(const OID& collection) : m_collection(collection), m_trigger("trigger"), m_everyframe("everyframe") {
    // Storing a macro under a name then reaches OnTrigger, which registers this handler on the
    // macro object too.
    m_collection.SetTriggerable(this);
}

Macros::~Macros() {
    // Unhooks every macro still in the collection before the collection itself, so that none of
    // them keeps pointing at this handler.
    for (OID name = m_collection.First(); name != Null; name = m_collection.Next()) {
        const OID macro = m_collection.Get(name);
        if (macro != Null) macro.SetTriggerable(nullptr);
    }
    static_cast<const OID&>(m_collection).SetTriggerable(nullptr);
}

OID Macros::collection() { return Local.Get(OID("core")).Get(OID(MACROS)); }

bool Macros::command(const OID& macro, size_t most, std::string& text) {
    const tstring command(macro.Get(OID(COMMAND)));
    const int size = command.size();
    // A size of 0 or less is always accepted. For example, most 100 and size 150 give false and
    // leave text untouched.
    if (size > 0 && static_cast<size_t>(size) > most) return false;
    text = command.str();
    return true;
}

void Macros::OnTrigger(const OID& object, const OID& key, const OID& oldValue, const OID& newValue) {
    // A change in the collection means a macro was stored, replaced or removed. The old object
    // loses the handler and its every-frame place, and the new one gains the handler.
    if (object == m_collection) {
        if (oldValue != Null) {
            oldValue.SetTriggerable(nullptr);
            everyFrame(oldValue, false);
        }
        if (newValue != Null) newValue.SetTriggerable(this);
    } else if (key == m_trigger && newValue == True) {
        run(object);
    } else if (key == m_everyframe) {
        everyFrame(object, newValue == True);
    }
}

// Keyed by the macro object, so a redefined name gets a new object and a new entry.
void Macros::remember(const OID& macro, const OID& name, const std::string& file, int line) {
    m_origins[macro] = Origin{name, file, line};
}

std::string Macros::nameOf(const OID& macro) const {
    const auto origin = m_origins.find(macro);
    std::ostringstream text;
    // Without a remembered origin, the macro object's identifier is printed instead.
    text << (origin != m_origins.end() ? origin->second.name : macro);
    return text.str();
}

// A triggered macro's statements are named by the file and line its text was written at.
bool Macros::run(const OID& macro) {
    // Counts runs nested through triggers fired while an enclosing macro's text is parsed; the
    // 65th nested level is refused.
    if (m_depth >= MAX_TRIGGER_DEPTH) {
        Diagnostics::error("triggered macros nested too deeply; macro " + nameOf(macro) + " not run");
        return false;
    }
    if (!withinRunBound(macro)) return false;
    std::string text;
    // The parser's whole macro-text budget, applied to this one text alone.
    if (!command(macro, Parser::MAX_MACRO_TEXT, text)) {
        Diagnostics::error("Too much macro text in macro " + nameOf(macro));
        return false;
    }
    Parser parser;
    const auto origin = m_origins.find(macro);
    if (origin != m_origins.end()) parser.source(origin->second.file, origin->second.line);
    parser.repeats(true);
    // The depth is raised only while the text is parsed, so triggers fired inside see the nesting.
    ++m_depth;
    parser << text.c_str();
    --m_depth;
    return parser.error() == Parser::E_NONE;
}

bool Macros::withinRunBound(const OID& macro) {
    const uint32_t runs = m_runs.next();
    // Only the first run past the bound reports. With the bound at 1000, run 1001 logs the error
    // and runs from 1002 on fail silently.
    if (runs <= MAX_TRIGGERED_RUNS) return true;
    if (runs == MAX_TRIGGERED_RUNS + 1) {
        Diagnostics::error("triggered macros keep re-arming themselves; macro " + nameOf(macro) + " not run");
    }
    return false;
}

// Every frame -----------------------------------------------------------------

void Macros::everyFrame(const OID& macro, bool on) {
    // Keeps each macro at most once, in the order it was first switched on; a repeated on, or an
    // off for an absent macro, does nothing.
    const auto at = std::find(m_frameMacros.begin(), m_frameMacros.end(), macro);
    if (on && at == m_frameMacros.end()) m_frameMacros.push_back(macro);
    if (!on && at != m_frameMacros.end()) m_frameMacros.erase(at);
}

bool Macros::registered(const OID& macro) const {
    return std::find(m_frameMacros.begin(), m_frameMacros.end(), macro) != m_frameMacros.end();
}

void Macros::runEveryFrame() {
    // Iterates a copy, because a run may switch everyframe and so change m_frameMacros.
    m_running = m_frameMacros;
    for (const OID& macro : m_running) {
        if (!registered(macro)) continue; // an earlier one of this frame dropped it
        // Its own outermost operation: the bounds on re-arming triggers and macro text start afresh.
        ttx::beginOperation();
        const bool ran = run(macro);
        // Read before endOperation. The epoch test counts the bound as exceeded only when the
        // counter belongs to this operation.
        const bool rearming = m_runs.epoch == ttx::epoch() && m_runs.count > MAX_TRIGGERED_RUNS;
        ttx::endOperation();
        if (ran && !rearming) continue;
        // The Set reaches OnTrigger through the macro's handler, which drops the macro from
        // m_frameMacros.
        macro.Set(m_everyframe, False); // the database shows it stopped; true again restarts it
        Diagnostics::error("every-frame macro " + nameOf(macro) + " stopped; its everyframe is false until it is set true again");
    }
}

// The parser's side -----------------------------------------------------------

void Parser::Init() {
    const OID core = Local.Get(OID("core"));
    // Creates a fresh collection on each Init, replacing any earlier one under core.
    core.Set(OID(MACROS), OID::Create());
    macro = new Macros(Macros::collection());
}

void Parser::Final() {
    // The destructor unhooks the handler from the collection and its macros.
    delete macro;
    macro = nullptr;
}

void Parser::BeginMacro() {
    GetToken();
    const OID name(m_tokentext);
    if (GetToken() != T_LBRACE) {
        fail(E_MACRO_BRACES, "Missing '{' in macro definition.");
        return;
    }
    // A macro defined while another runs is placed at the line of the outermost call.
    const int startLine = m_inmacro ? m_callline : m_line;
    // Kept as it is read: a script read in parts may not hold all of it at once.
    std::string body;
    int level = 0;
    // Reads raw characters and counts nested braces, which stay in the body. For example, "a { b }
    // c }" gives the body "a { b } c ".
    for (char c = at(); c != 0; c = advance()) {
        if (c == '\n') ++m_line;
        if (c == '{') ++level;
        if (c == '}' && level-- == 0) break;
        body += c;
    }
    // A zero character means the text ended before the matching brace.
    if (at() == 0) {
        m_token = T_END; // the text ended inside the body
        fail(E_MACRO_BRACES, "Missing '}' at end of macro definition.");
        return;
    }
    ++m_position; // the closing brace
    const OID macroObject = OID::Create();
    // Storing under the name gives the new object the handler, through the collection's trigger,
    // before its command is set. A macro already under that name is unhooked and leaves the
    // every-frame list.
    Macros::collection().Set(name, macroObject);
    macroObject.Set(OID(COMMAND), tstring::verbatim(body.c_str()).oid());
    // macro is null outside Init and Final; then no origin is kept.
    if (macro) macro->remember(macroObject, name, m_source, startLine);
}

void Parser::ExecuteMacro() {
    const OID macroObject = Macros::collection().Get(OID(m_tokentext));
    if (macroObject == Null) {
        fail(E_MACRO_NOT_FOUND, "Macro not found.");
        return;
    }
    if (++m_macrocalls > MAX_MACRO_CALLS) {
        fail(E_TOO_MANY_MACRO_CALLS, "Too many macro calls.");
        return;
    }
    // The call and every macro it leads to are one operation: their run-away bounds
    // share one budget.
    if (!m_operation) ttx::beginOperation();
    // Stays set, so calls made from macro text join the operation begun by the first call.
    m_operation = true;
    char c = at();
    while (c == ' ' || c == '\t') c = advance();
    std::string arguments;
    for (; c != 0 && c != '\r' && c != '\n' && arguments.size() < TOKEN_CHARS; c = advance()) arguments += c;
    std::string text;
    // s_macrotext totals the expanded text of all calls so far; room is what is left of the
    // budget, 0 once it is used up.
    const size_t room = s_macrotext < MAX_MACRO_TEXT ? MAX_MACRO_TEXT - s_macrotext : 0;
    if (!Macros::command(macroObject, room, text)) {
        fail(E_TOO_MANY_MACRO_CALLS, "Too much macro text.");
        return;
    }
    if (!arguments.empty()) {
        // Each '$' becomes the whole argument text, and the search resumes past the insertion. For
        // example, "set $ $" with "x" gives "set x x".
        for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + arguments.size())) {
            text.replace(at, 1, arguments);
        }
    }
    // Each '$' can lengthen the text beyond room, so the total is checked again.
    s_macrotext += text.size();
    if (s_macrotext > MAX_MACRO_TEXT) {
        fail(E_TOO_MANY_MACRO_CALLS, "Too much macro text.");
        return;
    }
    m_macrotext = std::move(text);
    m_reader = nullptr; // the macro's text runs instead of the rest of the script
    // The text is kept in m_macrotext so that the pointer stays valid while parsing continues from
    // its start.
    m_text = m_macrotext.c_str();
    m_position = 0;
    m_error = E_NONE;
    // Only the outermost call records the script line.
    if (!m_inmacro) m_callline = m_line;
    m_macroline = m_line;
    m_macroname = m_tokentext;
    m_inmacro = true;
}

} // namespace tulve
