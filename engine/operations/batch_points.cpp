#include "operations/batch_points.h"

#include "core/text.h"
#include "operations/files_rules.h"

namespace vd {

String ComposeBatchScript(const String& packageText, const String& commandLineText) {
    String script(packageText);
    if (!script.IsEmpty() && !IsSpace(uint8_t(script.Get(script.Length() - 1))))
        script.Append("\r\n");
    script.Append(commandLineText);
    return script;
}

bool RunBatchPoint(BatchRunner& runner, const String& script, const char* name, bool quiet) {
    if (!HasNonBlank(script)) return false;
    runner.Run(script, name, quiet);
    return true;
}

} // namespace vd
