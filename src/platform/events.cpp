/*
 * Hands out events from one registered source; with none set, polling reports no event.
 */
#include "events.h"

namespace qen::platform {

namespace {

EventSource* s_source = nullptr;

} // namespace

bool pollEvent(Event& event) { return s_source && s_source->poll(event); }

void setEventSource(EventSource* source) { s_source = source; }

} // namespace qen::platform
