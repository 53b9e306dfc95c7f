#pragma once
// Multipart form data (boundary "AaB03x"), as a form post sends it. Portable.
#include <stdint.h>

#include "core/text_buffer.h"

namespace vd {

struct FormField {
    const char* name;
    const char* value;
};

constexpr const char kFormBoundary[] = "AaB03x";

// The encoded fields: per field "--AaB03x\r\nContent-Disposition: form-data;
// name=\"<name>\"\r\n\r\n<value>\r\n", then "--AaB03x--\r\n".
void EncodeFormFields(const FormField* fields, int32_t count, TextBuffer& out);

} // namespace vd
