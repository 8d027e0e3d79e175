// Script a peer runs on an engine and is answered for, as if typed at its console (the tulve
// shell's --connect). Two message types beside the engine's others:
//
//   RUN    int request, bool last, int first line, text name, text part
//   REPLY  int request, bool last, int kind, text part
//
// A script longer than one message goes in several RUN parts, the last one flagged; the engine
// runs it once that part is in, with a parser the connection keeps, so %using and the macros it
// defines carry over to the next request. The answer is what the console would have shown, in
// the order it came: printed text (%query, %list) and reports, each split into REPLY parts of
// its kind. The last part has empty text; its kind is OUTPUT when the script ran without an
// error, ERROR when one was reported, REFUSED when the engine does not trust the peer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/net/message.h"

namespace qen::remote {

enum Type { RUN = 8, REPLY = 9 };
enum Kind { OUTPUT = 0, WARNING = 1, ERROR = 2, REFUSED = 3 };

// Bytes of text one message carries, leaving room for the other items and a name.
inline constexpr int PART_SIZE = 768;
// Bytes of the name a message carries: a longer one keeps its end (a file's own name).
inline constexpr int NAME_SIZE = 200;

struct Run {
    int request = 0;
    bool last = false;
    int firstLine = 1;
    std::string name, part;
};

struct Reply {
    int request = 0;
    bool last = false;
    int kind = OUTPUT;
    std::string part;
};

// The text cut into parts of at most PART_SIZE bytes; one empty part for empty text.
std::vector<std::string_view> parts(std::string_view text);

Message runMessage(const Run& run);
Message replyMessage(const Reply& reply);
// The items of a received message of the type.
Run readRun(Message& message);
Reply readReply(Message& message);

} // namespace qen::remote
