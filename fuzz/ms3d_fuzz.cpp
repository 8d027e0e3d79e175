// libFuzzer target: every input is an MS3D file, loaded as a model on a fresh database.
#define FUZZ_INPUT "input.ms3d"
#include "model_fuzz.h"
