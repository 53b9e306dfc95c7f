#pragma once
// The installation folder: the checks a chosen folder must pass before we
// install into it, and the disk space an installation needs. The rules are
// portable; what they ask of the machine comes through DestinationSystem.
#include <stdint.h>

#include "core/string.h"

namespace vd {

class DestinationSystem {
  public:
    virtual ~DestinationSystem() = default;
    virtual bool DriveExists(char16_t letter) = 0;
    // The kind bits of drives.h for the drive of the path.
    virtual uint32_t DriveKind(const String& path) = 0;
    // False when the volume information cannot be read.
    virtual bool VolumeFlags(char16_t letter, uint32_t* flags) = 0;
    // UTF-16 without a trailing backslash; empty when there is none.
    virtual String ProgramFiles64() = 0;
    virtual String ProgramFiles32() = 0;
};

struct DestinationPolicy {
    bool refuseNetwork = false;   // pf::kRefuseNetworkDestination
    bool refuseRemovable = false; // pf::kRefuseRemovableDestination
    bool asciiOnly = false;       // pf2::kAsciiDestinationOnly
};

// A refused folder: the message to show and what fills it (the letter, a
// folder or nothing), or message 0 when the folder passed.
struct DestinationProblem {
    int message = 0;
    String argument; // UTF-16
    // Message 14 shows the path after two line breaks instead of formatting it.
    bool appendPath = false;
    bool Refused() const { return message != 0; }
};

// The rules a folder typed by the user must pass, in their order: a full path,
// an existing drive, not a network folder (when refused), not a drive's root,
// not Program Files itself, a writable local volume (removable media when
// refused), ASCII only (when asked). `folder` is trimmed, without a trailing
// backslash (except a root's).
DestinationProblem CheckDestinationRules(const String& folder, const DestinationPolicy& policy,
                                         DestinationSystem& system);

bool IsRemovableDriveKind(uint32_t kind);

// Bytes the installation takes on a drive with this cluster size (0: unknown,
// taken as 4096): every file rounded up to whole clusters, the uninstaller and
// the package's extra space.
class RequiredSpace {
  public:
    explicit RequiredSpace(uint32_t clusterSize) : cluster_(clusterSize ? clusterSize : 4096) {}
    void AddFile(int64_t size);
    void Add(int64_t bytes) { total_ += bytes; }
    int64_t Total() const { return total_; }

  private:
    int64_t cluster_;
    int64_t total_ = 0;
};

} // namespace vd
