#pragma once

// The engine's own version; a package's header must carry the same text.
namespace vd {
extern const char kEngineVersion[];
}
