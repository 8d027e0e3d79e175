// The script parser: reads text token by token and runs each statement once complete.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "oid.h"

namespace qen {
class File;
}

namespace tulve {

class Definition;
class Macros;
class ScriptReader;

class Parser {
public:
    static constexpr int TOKEN_CHARS = 499;
    // Bounds that keep hostile input from exhausting the stack or looping forever.
    static constexpr int MAX_NESTING = 256;
    static constexpr int MAX_INCLUDES = 32;
    static constexpr int MAX_MACRO_CALLS = 10000;
    // Macro text one outermost parse may expand, shared with the parses nested in it
    // (triggered macros): arguments replacing every '$' can make a call's text some
    // 250000 characters, and nested parses multiply the calls.
    static constexpr size_t MAX_MACRO_TEXT = size_t(1) << 23;
    // Positions in a text are ints: a script of 2 GiB or more cannot be held.
    static constexpr int64_t MAX_SCRIPT_BYTES = 0x7ffffffe;

    enum Token {
        T_END = 0,
        T_AND = 38,
        T_OPEN = 40,
        T_CLOSE = 41,
        T_STAR = 42,
        T_PLUS = 43,
        T_COMMA = 44,
        T_MINUS = 45,
        T_SLASH = 47,
        T_SEMICOLON = 59,
        T_EQUALS = 61,
        T_LBRACKET = 91,
        T_RBRACKET = 93,
        T_VALUE = 111,
        T_LBRACE = 123,
        T_BAR = 124,
        T_RBRACE = 125,
        T_TILDE = 126,
        T_INCLUDE = 200,
        T_QUERY = 201,
        T_LIST = 202,
        T_DEFINE = 204,
        T_MACRO = 206,
        T_BASE = 207,
        T_CURRENT = 214,
        T_USING = 215,
        T_LISTR = 216,
    };

    enum Error {
        E_NONE = 0,
        E_MISSING_CLOSE = 1,
        E_MISSING_SEMICOLON = 2,
        E_INVALID_STATEMENT = 3,
        E_EXPECTED_PAIR = 4,
        E_MISSING_PAIR_CLOSE = 5,
        E_MISSING_COMMA = 6,
        E_KEY_NOT_OBJECT = 7,
        E_FILE_NOT_FOUND = 8,
        E_TOO_DEEP = 9,
        E_TOO_MANY_INCLUDES = 10,
        E_MACRO_NOT_FOUND = 11,
        E_INVALID_LHS = 12,
        E_MACRO_BRACES = 13,
        E_TOO_MANY_MACRO_CALLS = 14,
        E_MISSING_VALUE = 15,
        E_NUL_BYTE = 16,
        // The two below, like E_FILE_NOT_FOUND, let parsing go on.
        E_CANNOT_READ = 17,
        E_INCLUDED = 18,
    };

    Parser();

    // Names where the next texts come from, for the file and line of what they report,
    // and the line their first line is.
    void source(std::string name, int line = 1);
    const std::string& sourceName() const { return m_source; }
    // Texts parsed from now on run over and over (a triggered macro's): what they report
    // is rate-limited.
    void repeats(bool value) { m_repeats = value; }

    // Parses text with this parser: position 0, error cleared, line kept. A NUL byte
    // ends the text with an error on its line. An error is reported, with the source's
    // name and the line, through Diagnostics.
    Parser& parse(const std::string& text);
    Parser& parse(const char* text);
    // The same for a script read part by part as the parse needs it.
    Parser& parse(ScriptReader& reader);
    void ParseStatement();
    Definition* ParseDefinition();
    OID ParseSet();
    int GetToken();
    void Query();
    void Include();
    void printList(const OID& object, int depth, bool recursive);
    void BeginMacro();
    void ExecuteMacro();

    static void Init();
    static void Final();
    static Macros* macro;

    int error() const { return m_error; }
    const char* errorMessage() const { return m_message; }
    int line() const { return m_line; }
    // The line of the text given to parse where the error arose: for an error inside
    // macro text, the line of the call.
    int errorLine() const { return m_errorline; }
    int token() const { return m_token; }
    const char* tokenText() const { return m_tokentext; }
    const OID& tokenValue() const { return m_value; }

    OID base;
    OID current;

private:
    void fail(int code, const char* message);
    void fail(int code, std::string message);
    void reportFailure();
    void warnCut(int length);
    void warnNothingWritten(const Definition& target);
    bool stopped() const;
    bool stoppedBeforeEnd() const;
    void failAtNul(int line);
    void parseText(const char* text);
    // The character at the position. A script read in parts is read on at the end of a part.
    char at() { return m_text[m_position] != 0 || !m_reader ? m_text[m_position] : nextPart(); }
    char advance() {
        ++m_position;
        return at();
    }
    char nextPart();
    void endMacro();
    bool macroText(const OID& macroObject, std::string& text);
    void statement();
    void assignment();
    void listing(bool recursive);
    void usingObject();
    Definition* expressionAfterToken();
    Definition* restOfExpression(std::unique_ptr<Definition> d);
    Definition* restOfNested(const OID& value);
    Definition* expressionAfterDirective();
    bool appendNested(Definition& d);
    bool lookupOnce(Definition*& d);
    int readString();
    int readCharacter();
    int readDirective();
    int readWord();
    void keep(int& length, char c);

    std::string m_source = "script";
    bool m_repeats = false;
    int m_statementline = 1; // the line reports made while a statement runs name
    std::string m_macroname;  // the macro whose text runs, when m_inmacro
    const char* m_text = nullptr;
    int m_position = 0;
    ScriptReader* m_reader = nullptr; // while its parts are parsed
    int m_error = E_NONE;
    const char* m_message = "";
    int m_line = 1;
    int m_errorline = 1;
    int m_callline = 0;   // the line of the call that entered macro text
    int m_macroline = 0;  // the line count where the current macro text began
    bool m_operation = false; // a macro call holds the store's operation open
    std::string m_messagetext;
    OID m_value;
    int m_token = T_END;
    char m_tokentext[TOKEN_CHARS + 1] = {};
    uint8_t m_assignment = 0;
    int m_depth = 0;
    int m_includes = 0;
    int m_macrocalls = 0;
    bool m_inmacro = false;
    std::string m_macrotext;
    static int s_parsing;       // parses under way, nested ones included
    static size_t s_macrotext;  // macro text expanded since the outermost of them began
};

Parser& operator<<(Parser& parser, const char* text);
qen::File& operator>>(qen::File& file, Parser& parser);
std::istream& operator>>(std::istream& in, Parser& parser);

// Reads a whole script file. Returns 0, or the reason it cannot (an errno value; EFBIG
// when the file is too large for a parser) with its text in why.
int readScript(const char* path, std::string& text, std::string& why);
// Reads a script from a stream, such as standard input, to its end or its first NUL byte
// (which ends a script with an error). Returns 0, or EFBIG with its text in why when more
// than most bytes come first.
int readScript(std::istream& in, std::string& text, std::string& why, int64_t most = Parser::MAX_SCRIPT_BYTES);

// The one way to run a script file: reads it and parses it with parser, its statements named
// PATH: line N in what they report; a file that cannot be read is reported as "Cannot read
// PATH: reason". Returns 0, or 1 when the file could not be read or an error was reported
// while it ran (run-time errors of the macros it set off included).
int runFile(Parser& parser, const std::string& path);
// The same for script text given by name (NAME: line N), such as a command line's -e text;
// its first line is firstLine.
int runText(Parser& parser, const std::string& text, const std::string& name, int firstLine = 1);

} // namespace tulve
