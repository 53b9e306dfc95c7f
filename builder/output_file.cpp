/*
 * Guards and performs the writing of the output through POSIX calls. CheckOutputTarget should run
 * before an OutputFile is opened, because opening truncates whatever is there. PartialFileGuard
 * removes the partial file on destruction unless Keep was called, and on SIGINT, SIGTERM or SIGHUP
 * through a handler that shares its path in global variables. Failed checks and writes end in a
 * WriteError naming the path.
 */
#include "output_file.h"

#include "package_writer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) {
    return "\"" + p.lexically_normal().string() + "\"";
}

const char* TypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

// The output checks stat what exists; a name that does not exist yet is fine.
bool StatIfThere(const fs::path& path, bool followLinks, struct stat& st) {
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc == 0) return true;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist under that
    // name either. Other errors, such as denied access, are thrown.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw WriteError("cannot write the installer to " + Quoted(path) + ": " + SystemReason(errno));
}

// A target of the rename (the output, followed through links, since replacing a link
// to an input is no less surprising) or the partial file (not followed: it is opened
// without following links).
void CheckOne(const fs::path& path, bool followLinks, const std::vector<InputFile>& inputs) {
    struct stat target {};
    if (!StatIfThere(path, followLinks, target)) return;
    if (!S_ISREG(target.st_mode))
        throw WriteError("cannot write the installer to " + Quoted(path) + ": it is " +
                         TypeName(target.st_mode) + ", not a regular file");
    for (const InputFile& input : inputs) {
        struct stat in {};
        // An input that can't be examined is passed over; this check only compares files.
        if (::stat(input.path.c_str(), &in) != 0) continue;
        // Device and inode identify the file itself, so a hard link or another spelling of the
        // path is caught too.
        if (in.st_dev == target.st_dev && in.st_ino == target.st_ino)
            throw WriteError("cannot write the installer to " + Quoted(path) + ": it is " +
                             input.role + " " + Quoted(input.path) + "; choose another output");
    }
}

// The signal handler's view of the partial file: a fixed buffer, since the handler
// may allocate nothing.
char gPartialPath[4096];
// The type a handler may share with the code it interrupts; volatile makes each access really
// happen.
volatile std::sig_atomic_t gPartialArmed = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

// Uses only calls that are allowed in a signal handler. The signal is blocked while its handler
// runs, so the raised one stays pending and ends the process, by the default action, once the
// handler returns.
extern "C" void RemovePartialAndDie(int signal) {
    if (gPartialArmed) ::unlink(gPartialPath);
    // Die of the same signal, so the parent sees what ended the build.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

std::string SystemReason(int error) {
    return std::strerror(error);
}

void CheckOutputTarget(const fs::path& output, const std::vector<InputFile>& inputs) {
    CheckOne(output, true, inputs);
    fs::path partial = output;
    // Adds to the file name and not a new path component: "setup.exe" gives "setup.exe.partial".
    partial += ".partial";
    CheckOne(partial, false, inputs);
}

// The path is copied before the flag is set, and the flag is set before the handlers go in, so a
// handler never sees half a path. The buffer and saved handlers are global, so only one guard may
// exist at a time.
PartialFileGuard::PartialFileGuard(const fs::path& path) : path_(path) {
    const std::string& text = path.native();
    // The ending NUL needs a place as well, so the longest path that fits is 4095 bytes.
    if (text.size() >= sizeof gPartialPath)
        throw WriteError("cannot write " + text + ": " + SystemReason(ENAMETOOLONG));
    std::memcpy(gPartialPath, text.c_str(), text.size() + 1);
    gPartialArmed = 1;
    struct sigaction action {};
    action.sa_handler = RemovePartialAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

// The previous handlers go back first; until then a signal still finds the path and removes the
// file.
PartialFileGuard::~PartialFileGuard() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gPartialArmed = 0;
    if (!keep_) ::unlink(path_.c_str());
}

void PartialFileGuard::Keep() {
    // Affects the destructor only; the signal handler does not look at it.
    keep_ = true;
}

OutputFile::OutputFile(const fs::path& path) : path_(path) {
    // O_NOFOLLOW makes the open fail if the last component is a symbolic link, so no file behind a
    // link is truncated. The process's umask narrows the 0666 mode.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw WriteError("cannot create " + path.string() + ": " + SystemReason(errno));
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// A write may take fewer bytes than asked, so the loop goes on with the rest, and an interrupted
// call is repeated.
void OutputFile::Append(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd_, data, n);
        if (done < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk instead of looping
        // forever.
        if (done <= 0) Fail(done < 0 ? errno : ENOSPC);
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

// pwrite doesn't move the file position, so a later Append continues where the last one ended.
void OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) Fail(done < 0 ? errno : ENOSPC);
        data += done;
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
}

void OutputFile::Close() {
    int fd = fd_;
    // Cleared before closing, so the destructor won't close the descriptor again if Fail throws.
    // Close may be called only once: a second call would pass -1 and fail.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void OutputFile::Fail(int error) const {
    throw WriteError("cannot write " + path_.string() + ": " + SystemReason(error));
}

} // namespace vd::builder
