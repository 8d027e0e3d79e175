// libFuzzer target: every input is an OBJ text file, loaded as a model on a fresh database.
#define FUZZ_INPUT "input.obj"
#include "model_fuzz.h"
