// libFuzzer target: every input is a 3DS file, loaded as a model on a fresh database.
#define FUZZ_INPUT "input.3ds"
#include "model_fuzz.h"
