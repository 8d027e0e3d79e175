/*
 * Builds RUN and REPLY messages from their structs and reads them back. Each read function takes
 * the items in the order its make function wrote them, so the two must change together.
 */
#include "remote.h"

namespace qen::remote {

std::vector<std::string_view> parts(std::string_view text) {
    std::vector<std::string_view> result;
    for (size_t at = 0; at < text.size(); at += PART_SIZE) result.push_back(text.substr(at, PART_SIZE));
    // Empty text still yields one empty part, so a sender always has a message to flag as last.
    if (result.empty()) result.emplace_back();
    return result;
}

Message runMessage(const Run& run) {
    Message message(RUN);
    // A name longer than NAME_SIZE keeps only its last NAME_SIZE bytes: a 250-byte name gives cut
    // 50.
    const size_t cut = run.name.size() > NAME_SIZE ? run.name.size() - NAME_SIZE : 0;
    message << run.request << run.last << run.firstLine << run.name.c_str() + cut << run.part.c_str();
    return message;
}

Message replyMessage(const Reply& reply) {
    Message message(REPLY);
    message << reply.request << reply.last << reply.kind << reply.part.c_str();
    return message;
}

Run readRun(Message& message) {
    Run run;
    message >> run.request >> run.last >> run.firstLine >> run.name >> run.part;
    return run;
}

Reply readReply(Message& message) {
    Reply reply;
    message >> reply.request >> reply.last >> reply.kind >> reply.part;
    return reply;
}

} // namespace qen::remote
