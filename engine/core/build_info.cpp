/*
 * Defines the engine's version text once, for other code to link against.
 */
#include "core/build_info.h"

namespace vd {
const char kEngineVersion[] = "33.0.1";
}
