#include "output_file.h"

#include "package_writer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) {
    return "\"" + p.lexically_normal().string() + "\"";
}

#ifdef _WIN32
// Windows has no device numbers and inodes in stat: the file system's own identity
// of two names (std::filesystem::equivalent) tells an input from the output.
void CheckOne(const fs::path& path, bool followLinks, const std::vector<InputFile>& inputs) {
    std::error_code ec;
    const fs::file_status st = followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (!fs::exists(st)) return;
    if (!fs::is_regular_file(st))
        throw WriteError("cannot write the installer to " + Quoted(path) + ": it is " +
                         (fs::is_directory(st) ? "a folder" : "a special file") +
                         ", not a regular file");
    for (const InputFile& input : inputs)
        if (fs::equivalent(input.path, path, ec))
            throw WriteError("cannot write the installer to " + Quoted(path) + ": it is " +
                             input.role + " " + Quoted(input.path) + "; choose another output");
}

#else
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
        if (::stat(input.path.c_str(), &in) != 0) continue;
        if (in.st_dev == target.st_dev && in.st_ino == target.st_ino)
            throw WriteError("cannot write the installer to " + Quoted(path) + ": it is " +
                             input.role + " " + Quoted(input.path) + "; choose another output");
    }
}

#endif

// The signal handler's view of the partial file: a fixed buffer, since the handler
// may allocate nothing.
#ifdef _WIN32
wchar_t gPartialPath[4096];
volatile std::sig_atomic_t gPartialArmed = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};
void (*gPrevious[sizeof kSignals / sizeof kSignals[0]])(int);

extern "C" void RemovePartialAndDie(int signal) {
    if (gPartialArmed) ::_wunlink(gPartialPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#else
char gPartialPath[4096];
volatile std::sig_atomic_t gPartialArmed = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

extern "C" void RemovePartialAndDie(int signal) {
    if (gPartialArmed) ::unlink(gPartialPath);
    // Die of the same signal, so the parent sees what ended the build.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}
#endif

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

PartialFileGuard::PartialFileGuard(const fs::path& path) : path_(path) {
    const auto& text = path.native();
    if (text.size() >= std::size(gPartialPath))
        throw WriteError("cannot write " + path.string() + ": " + SystemReason(ENAMETOOLONG));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, gPartialPath);
    gPartialArmed = 1;
#ifdef _WIN32
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        gPrevious[i] = std::signal(kSignals[i], RemovePartialAndDie);
#else
    struct sigaction action {};
    action.sa_handler = RemovePartialAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
#endif
}

PartialFileGuard::~PartialFileGuard() {
#ifdef _WIN32
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        std::signal(kSignals[i], gPrevious[i]);
    gPartialArmed = 0;
    if (!keep_) ::_wunlink(path_.c_str());
#else
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gPartialArmed = 0;
    if (!keep_) ::unlink(path_.c_str());
#endif
}

void PartialFileGuard::Keep() {
    // Affects the destructor only; the signal handler does not look at it.
    keep_ = true;
}

OutputFile::OutputFile(const fs::path& path) : path_(path) {
#ifdef _WIN32
    fd_ = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
    if (fd_ < 0) throw WriteError("cannot create " + path.string() + ": " + SystemReason(errno));
}

OutputFile::~OutputFile() {
#ifdef _WIN32
    if (fd_ >= 0) ::_close(fd_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

void OutputFile::Append(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
#ifdef _WIN32
        const int done = ::_write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        ssize_t done = ::write(fd_, data, n);
#endif
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) Fail(done < 0 ? errno : ENOSPC);
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

void OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
#ifdef _WIN32
        if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) Fail(errno);
        const int done = ::_write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        ssize_t done = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
#endif
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) Fail(done < 0 ? errno : ENOSPC);
        data += done;
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
}

void OutputFile::Close() {
    int fd = fd_;
    fd_ = -1;
#ifdef _WIN32
    if (::_close(fd) != 0) Fail(errno);
#else
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
#endif
}

void OutputFile::Fail(int error) const {
    throw WriteError("cannot write " + path_.string() + ": " + SystemReason(error));
}

} // namespace vd::builder
