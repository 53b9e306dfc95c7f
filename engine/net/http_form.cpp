/*
 * Builds the form body front to back in the caller's buffer; the closing boundary follows even
 * when count is 0.
 */
#include "net/http_form.h"

namespace vd {

void EncodeFormFields(const FormField* fields, int32_t count, TextBuffer& out) {
    for (int32_t i = 0; i < count; i++) {
        out.Format("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n", kFormBoundary,
                   fields[i].name);
        out.Append(fields[i].value);
        out.Append("\r\n");
    }
    out.Format("--%s--\r\n", kFormBoundary);
}

} // namespace vd
