// The object database and its script language: the one header a user includes.
#pragma once

#include "definition.h"
#include "devices.h"
#include "diagnostics.h"
#include "hobject.h"
#include "macros.h"
#include "object.h"
#include "oid.h"
#include "parser.h"
#include "tstring.h"
#include "ttx.h"

namespace tulve {

// Brings the database up: transaction pool, store, identifier range, names,
// devices, local.core and the parser with its macros.
void Initialise();
// Tears it down in the reverse order; a later Initialise starts afresh.
void Finalise();

} // namespace tulve
