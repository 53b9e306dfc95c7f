#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace vd::builder {
// The engine executable carried inside the builder; empty when it was built without one.
std::span<const std::uint8_t> EmbeddedEngine();
}
