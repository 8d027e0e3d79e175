#include "parser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "definition.h"
#include "diagnostics.h"
#include "interrupt.h"
#include "macros.h"
#include "scriptreader.h"
#include "src/core/file.h"
#include "tstring.h"
#include "ttx.h"

namespace tulve {

namespace {

// A set of characters answered by one look-up: the tokenizer asks of every character.
class CharacterSet {
public:
    constexpr explicit CharacterSet(const char* members, bool withZero = false) {
        for (; *members; ++members) m_has[static_cast<unsigned char>(*members)] = true;
        m_has[0] = withZero;
    }
    bool operator()(char c) const { return m_has[static_cast<unsigned char>(c)]; }

private:
    bool m_has[256] = {};
};

constexpr CharacterSet WORD_ENDS(" \t\r\n(),;[]{}", true);
constexpr CharacterSet SINGLES("&()*+,/:;=[]{|}~");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool endsWord(char c) { return WORD_ENDS(c); }
bool isSingle(char c) { return SINGLES(c); }

// The element an operator token appends to an expression.
bool operatorElement(int token, OID& element) {
    switch (token) {
    case Parser::T_PLUS: element = Add; return true;
    case Parser::T_MINUS: element = Sub; return true;
    case Parser::T_SLASH: element = Div; return true;
    case Parser::T_STAR: element = Mul; return true;
    case Parser::T_AND: element = OID("and"); return true;
    case Parser::T_BAR: element = OID("or"); return true;
    }
    return false;
}


using DefinitionPtr = std::unique_ptr<Definition>;

} // namespace

Macros* Parser::macro = nullptr;
int Parser::s_parsing = 0;
size_t Parser::s_macrotext = 0;

Parser::Parser() = default;

void Parser::source(std::string name, int line) {
    m_source = std::move(name);
    m_line = line;
}

// Only the first error that stops a text is reported: what follows it is not parsed. An
// included file's error was reported by the parser that read it.
void Parser::fail(int code, const char* message) {
    const bool reported = stopped();
    m_error = code;
    m_message = message;
    m_errorline = m_inmacro ? m_callline : m_line;
    if (!reported && code != E_INCLUDED) reportFailure();
}

void Parser::reportFailure() {
    std::string text = m_message;
    if (m_inmacro) text += " (in macro " + m_macroname + ", line " + std::to_string(m_line - m_macroline + 1) + ")";
    Diagnostics::report({Diagnostic::ERROR, m_source, m_errorline, std::move(text)}, m_repeats);
}

void Parser::fail(int code, std::string message) {
    m_messagetext = std::move(message);
    fail(code, m_messagetext.c_str());
}

// A missing, unreadable or failing include leaves the including text running.
bool Parser::stopped() const {
    return m_error != E_NONE && m_error != E_FILE_NOT_FOUND && m_error != E_CANNOT_READ && m_error != E_INCLUDED;
}

void Parser::parseText(const char* text) {
    m_text = text ? text : "";
    m_position = 0;
    m_error = E_NONE;
    m_message = "";
    m_errorline = m_line;
    m_macrocalls = 0;
    m_inmacro = false;
    if (s_parsing++ == 0) s_macrotext = 0;
    m_statementline = m_line;
    {
        const Diagnostics::Place place(m_source, m_statementline, m_repeats);
        ParseStatement();
    }
    --s_parsing;
    endMacro();
    m_text = nullptr;
}

void Parser::endMacro() {
    if (m_operation) ttx::endOperation();
    m_operation = false;
    m_inmacro = false;
}

Parser& Parser::parse(const char* text) {
    parseText(text);
    return *this;
}

Parser& Parser::parse(const std::string& text) {
    const size_t nul = text.find('\0');
    if (nul == std::string::npos) return parse(text.c_str());
    const int first = m_line;
    const std::string before = text.substr(0, nul);
    parseText(before.c_str());
    if (!stoppedBeforeEnd()) failAtNul(first + static_cast<int>(std::count(before.begin(), before.end(), '\n')));
    return *this;
}

Parser& Parser::parse(ScriptReader& reader) {
    const int first = m_line;
    reader.next();
    m_reader = &reader;
    parseText(reader.part());
    m_reader = nullptr;
    if (stoppedBeforeEnd()) return *this;
    reader.skipRest(); // after a macro call, say, whose text ran instead of the rest
    if (reader.endedAtNul()) failAtNul(first + static_cast<int>(reader.lineEnds()));
    return *this;
}

// Past the end of the part parsed, when the script is read in parts.
char Parser::nextPart() {
    if (m_position != m_reader->size() || !m_reader->next()) return 0;
    m_text = m_reader->part();
    m_position = 0;
    return m_text[0];
}

// An error of its own stopped the text before its end: a NUL byte after it is no error.
bool Parser::stoppedBeforeEnd() const { return stopped() && m_token != T_END; }

void Parser::failAtNul(int line) {
    m_line = line;
    fail(E_NUL_BYTE, "NUL byte in script");
}

Parser& operator<<(Parser& parser, const char* text) { return parser.parse(text); }

std::istream& operator>>(std::istream& in, Parser& parser) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parser.parse(text);
    return in;
}

namespace {

// Makes room in text for more bytes: grown as a string would, but never past the limit.
void makeRoom(std::string& text, size_t more, int64_t most) {
    const auto needed = static_cast<int64_t>(text.size() + more);
    const auto capacity = static_cast<int64_t>(text.capacity());
    if (needed > capacity) text.reserve(static_cast<size_t>(std::min(std::max(needed, 2 * capacity), most)));
}

// Appends the script reader reads to text, with the NUL byte that ended it if one did. False,
// with text emptied, when more than most bytes come first.
bool readWhole(ScriptReader& reader, std::string& text, int64_t most) {
    while (reader.next()) {
        makeRoom(text, static_cast<size_t>(reader.size()), most);
        text.append(reader.part(), static_cast<size_t>(reader.size()));
    }
    if (reader.overLimit()) {
        text.clear();
        return false;
    }
    if (reader.endedAtNul()) {
        makeRoom(text, 1, most);
        text.push_back('\0');
    }
    return true;
}

// A script file opened for reading, or the reason it cannot be read: an errno value, EFBIG
// when it is too large for a parser.
struct ScriptFile {
    explicit ScriptFile(const char* path);
    // Why what reader read of the file fell short, or 0. A file that grew since its size was
    // taken is still held to the limit; one read short of its size stopped at a NUL byte, or failed.
    int shortfall(const ScriptReader& reader) const;
    std::string why(int why) const;

    qen::File file;
    int64_t size = 0;
    int reason = 0;
};

ScriptFile::ScriptFile(const char* path) {
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (status.type() == std::filesystem::file_type::not_found) {
        reason = ENOENT;
    } else if (failure) {
        reason = failure.value();
    } else if (std::filesystem::is_directory(status)) {
        reason = EISDIR;
    } else {
        errno = 0;
        file.open(path, false);
        size = file.open() ? file.length() : 0;
        if (!file.open()) {
            reason = errno ? errno : EACCES;
        } else if (size > Parser::MAX_SCRIPT_BYTES) {
            reason = EFBIG;
        }
    }
}

int ScriptFile::shortfall(const ScriptReader& reader) const {
    if (reader.overLimit()) return EFBIG;
    if (reader.bytes() < size && !reader.endedAtNul()) return errno ? errno : EIO;
    return 0;
}

std::string ScriptFile::why(int why) const {
    std::string text = std::strerror(why);
    if (why == EFBIG) text += " (" + std::to_string(size) + " bytes)";
    return text;
}

// Reports a file that cannot be read, as the error "Cannot read PATH: reason".
void reportUnreadable(const std::string& path, const std::string& why) {
    Diagnostics::report({Diagnostic::ERROR, path, 0, "Cannot read " + path + ": " + why});
}

// The status of a script run: 1 when it stopped on an error or reported one.
int statusOf(const Parser& parser, int errorsBefore) {
    return parser.error() != Parser::E_NONE || Diagnostics::errors() != errorsBefore ? 1 : 0;
}

} // namespace

int readScript(const char* path, std::string& text, std::string& why) {
    ScriptFile script(path);
    text.clear();
    int reason = script.reason;
    if (reason == 0) {
        text.reserve(static_cast<size_t>(script.size));
        ScriptReader reader(*script.file.rdbuf(), Parser::MAX_SCRIPT_BYTES);
        readWhole(reader, text, Parser::MAX_SCRIPT_BYTES);
        reason = script.shortfall(reader);
    }
    if (reason == 0) return 0;
    text.clear();
    why = script.why(reason);
    return reason;
}

int readScript(std::istream& in, std::string& text, std::string& why, int64_t most) {
    text.clear();
    ScriptReader reader(*in.rdbuf(), most);
    if (readWhole(reader, text, most)) return 0;
    why = std::string(std::strerror(EFBIG)) + " (more than " + std::to_string(most) + " bytes)";
    return EFBIG;
}

int runText(Parser& parser, const std::string& text, const std::string& name, int firstLine) {
    const int errors = Diagnostics::errors();
    parser.source(name, firstLine);
    parser.parse(text);
    return statusOf(parser, errors);
}

// The file is read in parts as its statements run, so that it is never held whole.
int runFile(Parser& parser, const std::string& path) {
    ScriptFile script(path.c_str());
    if (script.reason != 0) {
        reportUnreadable(path, script.why(script.reason));
        return 1;
    }
    const int errors = Diagnostics::errors();
    ScriptReader reader(*script.file.rdbuf(), Parser::MAX_SCRIPT_BYTES);
    parser.source(path);
    parser.parse(reader);
    if (const int reason = script.shortfall(reader)) {
        reportUnreadable(path, script.why(reason));
        return 1;
    }
    return statusOf(parser, errors);
}

// Tokens -------------------------------------------------------------------

// Keeps c in the token text while there is room; longer tokens are cut, and counted on so
// that the cut can be reported.
void Parser::keep(int& length, char c) {
    if (length < TOKEN_CHARS) m_tokentext[length] = c;
    if (length <= TOKEN_CHARS) ++length;
}

// Ends the token text; one that was cut is reported.
void Parser::warnCut(int length) {
    if (length <= TOKEN_CHARS) {
        m_tokentext[length] = 0;
        return;
    }
    m_tokentext[TOKEN_CHARS] = 0;
    Diagnostics::warning("Text longer than " + std::to_string(TOKEN_CHARS) + " characters cut to \"" +
                         std::string(m_tokentext, 20) + "...\"");
}

int Parser::GetToken() {
    char c = at();
    for (;;) {
        while (isBlank(c)) {
            if (c == '\n') ++m_line;
            c = advance();
        }
        if (c != '#') break;
        while (c != 0 && c != '\n' && c != '\r') c = advance();
    }
    if (c == 0) {
        m_tokentext[0] = 0;
        return m_token = T_END;
    }
    if (c == '"') return m_token = readString();
    if (c == '\'') return m_token = readCharacter();
    if (c == '%') return m_token = readDirective();
    if (isSingle(c)) {
        ++m_position;
        m_tokentext[0] = c;
        m_tokentext[1] = 0;
        return m_token = (c == ':') ? int(T_OPEN) : int(c);
    }
    return m_token = readWord();
}

int Parser::readString() {
    int length = 0;
    ++m_position; // the opening quote
    for (char c = at(); c != 0 && c != '"'; c = at()) {
        ++m_position;
        if (c == '\n') ++m_line;
        if (c == '\\') {
            const char e = at();
            if (e == 0) break;
            ++m_position;
            if (e == '\n') ++m_line;
            c = (e == '"' || e == '\\') ? e : (e == 'n') ? '\n' : (e == 't') ? '\t' : '@';
        }
        keep(length, c);
    }
    if (at() == '"') ++m_position;
    warnCut(length);
    m_value = tstring(m_tokentext).oid();
    return T_VALUE;
}

int Parser::readCharacter() {
    ++m_position; // the opening quote
    char c = at();
    if (c != 0) ++m_position;
    if (c == '\\') {
        const char e = at();
        if (e != 0) ++m_position;
        c = (e == 'n') ? '\n' : (e == 't') ? '\t' : '@';
    }
    if (at() != 0) ++m_position; // the closing quote, not examined
    m_tokentext[0] = c;
    m_tokentext[1] = 0;
    m_value = OID::FromChar(c);
    return T_VALUE;
}

int Parser::readDirective() {
    int length = 0;
    ++m_position; // the '%'
    for (char c = at(); c != 0 && !isBlank(c); c = advance()) keep(length, c);
    warnCut(length);
    static const struct {
        const char* word;
        int token;
    } DIRECTIVES[] = {{"include", T_INCLUDE}, {"query", T_QUERY}, {"list", T_LIST},
                      {"listr", T_LISTR},     {"define", T_DEFINE}, {"using", T_USING}};
    for (const auto& d : DIRECTIVES) {
        if (std::strcmp(m_tokentext, d.word) == 0) return d.token;
    }
    return T_MACRO;
}

int Parser::readWord() {
    int length = 0;
    for (char c = at(); !endsWord(c); c = advance()) keep(length, c);
    warnCut(length);
    const char first = m_tokentext[0];
    if (first == 'b' && std::strcmp(m_tokentext, "base") == 0) return T_BASE;
    if (first == 'c' && std::strcmp(m_tokentext, "current") == 0) return T_CURRENT;
    if (first == '-' && length == 1) return T_MINUS;
    m_value = OID(m_tokentext);
    return T_VALUE;
}

// Expressions --------------------------------------------------------------

Definition* Parser::ParseDefinition() {
    if (m_depth >= MAX_NESTING) {
        fail(E_TOO_DEEP, "Expression nested too deeply");
        return nullptr;
    }
    ++m_depth;
    Definition* d = expressionAfterToken();
    --m_depth;
    return d;
}

Definition* Parser::expressionAfterToken() {
    auto d = std::make_unique<Definition>();
    switch (m_token) {
    case T_LBRACE: {
        const OID object = ParseSet();
        if (stopped()) return nullptr;
        (*d)(object);
        break;
    }
    case T_BASE: (*d)(base); break;
    case T_CURRENT: (*d)(current); break;
    case T_STAR: (*d)(Star); break;
    case T_END:
    case T_SEMICOLON:
    case T_COMMA:
    case T_CLOSE:
    case T_RBRACKET:
    case T_RBRACE:
    case T_EQUALS: fail(E_MISSING_VALUE, "Missing value"); return nullptr;
    default: (*d)(m_value); break;
    }
    GetToken();
    return restOfExpression(std::move(d));
}

// What follows the first element: operators, and "(" and "[" parts.
Definition* Parser::restOfExpression(std::unique_ptr<Definition> d) {
    for (;;) {
        OID op;
        if (operatorElement(m_token, op)) {
            (*d)(op);
            GetToken();
        }
        if (m_token == T_OPEN) {
            if (!appendNested(*d)) return nullptr;
        } else if (m_token == T_LBRACKET) {
            Definition* raw = d.release();
            const bool ok = lookupOnce(raw);
            d.reset(raw);
            if (!ok) return nullptr;
        } else {
            return d.release();
        }
    }
}

// "(" expression ")": one element is appended as it is, a longer one nested.
bool Parser::appendNested(Definition& d) {
    GetToken();
    DefinitionPtr nested;
    if (m_token == T_VALUE && m_depth < MAX_NESTING) {
        // The common "(value)" makes no expression of its own.
        const OID value = m_value;
        if (GetToken() == T_CLOSE) {
            d(value);
            GetToken();
            return true;
        }
        nested.reset(restOfNested(value));
    } else {
        nested.reset(ParseDefinition());
    }
    if (!nested) return false;
    if (m_token != T_CLOSE) {
        fail(E_MISSING_CLOSE, "Missing ')' or ']'");
        return false;
    }
    if (nested->size() == 1) {
        d(nested->Get(0));
    } else {
        d(*nested);
    }
    GetToken();
    return true;
}

// An expression nested one deeper, of which value, its first element, has been read.
Definition* Parser::restOfNested(const OID& value) {
    ++m_depth;
    auto nested = std::make_unique<Definition>();
    (*nested)(value);
    Definition* rest = restOfExpression(std::move(nested));
    --m_depth;
    return rest;
}

// "[" expression "]": replaces a one-element expression by the value stored now.
bool Parser::lookupOnce(Definition*& d) {
    if (d->size() != 1) {
        fail(E_INVALID_LHS, "Invalid LHS, cannot use [] with () definition.");
        return false;
    }
    GetToken();
    DefinitionPtr nested(ParseDefinition());
    if (!nested) return false;
    const OID key = nested->size() == 1 ? nested->Get(0) : nested->Evaluate(OID(), OID(), false);
    const OID value = d->Get(0).Get(key);
    delete d;
    d = new Definition;
    (*d)(value);
    if (m_token != T_RBRACKET) {
        fail(E_MISSING_CLOSE, "Missing ')' or ']'");
        return false;
    }
    GetToken();
    return true;
}

OID Parser::ParseSet() {
    const OID object = OID::Create();
    const int opened = m_line;
    GetToken();
    if (m_assignment) {
        base = object;
        m_assignment = 0;
    }
    while (m_token != T_RBRACE) {
        if (m_token == T_END && !m_inmacro) {
            // Met at the end of the text, the error's line says little: name where the set began.
            fail(E_EXPECTED_PAIR, "Expected a '}' or '(': the set opened on line " + std::to_string(opened) +
                                      " is not closed");
            return OID();
        }
        if (m_token != T_OPEN) {
            fail(E_EXPECTED_PAIR, "Expected a '}' or '('");
            return OID();
        }
        GetToken();
        OID key;
        if (m_token == T_VALUE) {
            key = m_value;
        } else if (m_token == T_STAR) {
            key = Star;
        } else {
            fail(E_KEY_NOT_OBJECT, "Key must be an object");
            return OID();
        }
        if (GetToken() != T_COMMA) {
            fail(E_MISSING_COMMA, "Missing ',' in pair");
            return OID();
        }
        GetToken();
        DefinitionPtr value(ParseDefinition());
        if (!value) return OID();
        if (value->size() == 1) {
            object.Set(key, value->Get(0));
        } else {
            OID target = object;
            target.Define(key, value.release());
        }
        if (m_token != T_CLOSE) {
            fail(E_MISSING_PAIR_CLOSE, "Missing ')' at end of pair");
            return OID();
        }
        if (GetToken() == T_COMMA) GetToken();
    }
    return object;
}

// Statements ---------------------------------------------------------------

void Parser::ParseStatement() {
    while (!stopped() && GetToken() != T_END) {
        m_statementline = m_inmacro ? m_callline : m_line;
        if (parsingInterrupted()) {
            fail(INTERRUPTED, "Interrupted");
            return;
        }
        statement();
    }
}

void Parser::statement() {
    switch (m_token) {
    case T_SEMICOLON: return;
    case T_VALUE:
    case T_LBRACE:
    case T_CURRENT: assignment(); return;
    case T_INCLUDE: Include(); return;
    case T_QUERY: Query(); return;
    case T_LIST: listing(false); return;
    case T_LISTR: listing(true); return;
    case T_USING: usingObject(); return;
    case T_DEFINE: BeginMacro(); return;
    case T_MACRO: ExecuteMacro(); return;
    default: fail(E_INVALID_STATEMENT, "Invalid statement or macro"); return;
    }
}

void Parser::assignment() {
    DefinitionPtr target(ParseDefinition());
    if (!target) return;
    const int op = m_token;
    if (op == T_SEMICOLON) return;
    if (op != T_EQUALS && op != T_TILDE) {
        fail(E_INVALID_STATEMENT, "Invalid statement");
        return;
    }
    m_assignment = 1;
    GetToken();
    DefinitionPtr value(ParseDefinition());
    m_assignment = 0;
    if (!value) return;
    bool written = false;
    if (op == T_TILDE) {
        const OID source = value->Evaluate(OID(), OID(), false);
        OID copy = OID::Create();
        for (OID key = source.First(); key != Null; key = source.Next()) copy.Set(key, source.Get(key));
        written = target->Assign(copy);
    } else if (value->size() == 1) {
        written = target->Assign(value->Get(0));
    } else {
        written = target->Assign(*value);
    }
    if (!written) warnNothingWritten(*target);
    if (m_token != T_SEMICOLON) fail(E_MISSING_SEMICOLON, "Missing semicolon at end of statement");
}

// A write through an object that does not exist is dropped, as stored scripts expect, but said.
void Parser::warnNothingWritten(const Definition& target) {
    std::ostringstream text;
    text << "cannot set " << target;
    const int missing = target.missingObject();
    if (missing >= 0) text << ": " << target.prefix(missing + 1) << " is null";
    Diagnostics::warning(text.str());
}

Definition* Parser::expressionAfterDirective() {
    GetToken();
    return ParseDefinition();
}

void Parser::Query() {
    DefinitionPtr d(expressionAfterDirective());
    if (!d) return;
    const OID key = d->Get(d->size() - 1);
    OID object = d->Evaluate(OID(), OID(), true);
    OID value = d->Evaluate(OID(), OID(), false);
    // One element names what an assignment to it sets: the attribute of its own name.
    if (d->size() == 1 && key.GetDefinition(key)) {
        object = key;
        value = key.Get(key);
    }
    std::cout << " = " << value;
    if (const Definition* def = object.GetDefinition(key)) std::cout << " = " << *def;
    std::cout << "\n";
}

void Parser::listing(bool recursive) {
    DefinitionPtr d(expressionAfterDirective());
    if (d) printList(d->Evaluate(OID(), OID(), false), 1, recursive);
}

void Parser::usingObject() {
    DefinitionPtr d(expressionAfterDirective());
    if (d) current = d->Evaluate(OID(), OID(), false);
}

void Parser::printList(const OID& object, int depth, bool recursive) {
    // The keys are taken first: printing a value may iterate this same object again.
    std::vector<OID> keys;
    for (OID key = object.First(); key != Null; key = object.Next()) keys.push_back(key);
    for (const OID& key : keys) {
        if (key == Parent) continue;
        const OID value = object.Get(key);
        std::cout << std::string(2 * static_cast<size_t>(depth), ' ') << key << " = " << value << "\n";
        if (recursive && depth <= 5) printList(value, depth + 1, true);
    }
}

void Parser::Include() {
    GetToken();
    const std::string name = m_tokentext;
    const ScriptFile script(name.c_str());
    if (script.reason != 0) {
        fail(script.reason == ENOENT ? E_FILE_NOT_FOUND : E_CANNOT_READ, "Cannot read " + name + ": " + script.why(script.reason));
        return;
    }
    Parser included;
    included.m_includes = m_includes + 1;
    if (included.m_includes > MAX_INCLUDES) {
        fail(E_TOO_MANY_INCLUDES, "Includes nested too deeply");
        return;
    }
    included.m_repeats = m_repeats;
    included.source(name);
    ScriptReader reader(*script.file.rdbuf(), MAX_SCRIPT_BYTES);
    included.parse(reader);
    if (const int reason = script.shortfall(reader)) {
        fail(E_CANNOT_READ, "Cannot read " + name + ": " + script.why(reason));
    } else if (included.error() != E_NONE) {
        fail(E_INCLUDED, "Error in included file " + name);
    }
}

} // namespace tulve
