// libFuzzer target: every input is a DirectX model file, loaded as a model on a fresh database.
#define FUZZ_INPUT "input.x"
#include "model_fuzz.h"
