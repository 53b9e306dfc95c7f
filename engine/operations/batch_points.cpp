/*
 * Joins a batch point's texts into one script and turns a script of nothing but white space into
 * an empty one.
 */
#include "operations/batch_points.h"

#include "core/text.h"
#include "operations/files_rules.h"

namespace vd {

String ComposeBatchScript(const String& packageText, const String& commandLineText) {
    String script(packageText);
    // Without the line break "echo a" followed by "dir" would run as "echo adir".
    if (!script.IsEmpty() && !IsSpace(uint8_t(script.Get(script.Length() - 1))))
        script.Append("\r\n");
    script.Append(commandLineText);
    return script;
}

String BatchPointScript(const BatchPoint& point) {
    String script = point.commandLineText
                        ? ComposeBatchScript(point.packageText, *point.commandLineText)
                        : point.packageText;
    if (!HasNonBlank(script)) script.Clear();
    return script;
}

} // namespace vd
