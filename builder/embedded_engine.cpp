/*
 * Spans the bytes between two external symbols without copying; equal addresses give an empty
 * span.
 */
#include "embedded_engine.h"

extern "C" const std::uint8_t vd_engine_blob[];
extern "C" const std::uint8_t vd_engine_blob_end[];

namespace vd::builder {
std::span<const std::uint8_t> EmbeddedEngine() {
    return {vd_engine_blob, static_cast<std::size_t>(vd_engine_blob_end - vd_engine_blob)};
}
}
