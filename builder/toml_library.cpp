// The TOML library is compiled here once; every other file sees only its declarations
// (TOML_HEADER_ONLY=0 for the whole builder), which keeps builds quick.
#define TOML_IMPLEMENTATION
#include "toml_include.h"
