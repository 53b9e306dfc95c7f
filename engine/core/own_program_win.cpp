/*
 * Asks the system for the running program's path, growing the buffer until it fits, and cuts the
 * file name from it.
 */
#include "core/own_program.h"

#include <windows.h>

#include "core/win.h"

namespace vd {

String OwnProgramPath() {
    String path;
    for (DWORD size = MAX_PATH;; size *= 2) {
        path.SetLengthW(int32_t(size));
        DWORD n = GetModuleFileNameW(nullptr, W(path.DataW()), size);
        if (n == 0) return String();
        // A count equal to size means the path was cut short, so the buffer doubles: 260, 520, up
        // to 33280.
        if (n < size) {
            path.SetLengthW(int32_t(n));
            return path;
        }
        if (size >= 32768) return path;
    }
}

String OwnProgramFileName() {
    String path = OwnProgramPath();
    int32_t cut = path.FindLastAnyW(u"\\/");
    return cut < 0 ? path : path.SubW(cut + 1);
}

} // namespace vd
