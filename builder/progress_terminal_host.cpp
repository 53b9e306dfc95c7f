// Terminal questions on POSIX hosts; the only place the builder calls the system directly.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vd::builder {

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace vd::builder
