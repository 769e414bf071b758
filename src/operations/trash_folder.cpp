// SPDX-License-Identifier: MIT
// Finding and making the trash folders, and writing the trash records.
#include "operations/trash_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "operations/compared_checks.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
constexpr size_t kMaxNameBytes = 255;
constexpr int kMaxNameAttempts = 100000;

// The mount an object lies on: the mount ID where the kernel tells it, so that a bind mount
// (same device, but rename refuses to cross it) counts as a mount of its own; else the device.
bool MountAt(int dirFd, const char* name, int flags, uint64_t& mount) {
    struct statx status {};
    if (statx(dirFd, name, flags | AT_NO_AUTOMOUNT, STATX_MNT_ID | STATX_INO, &status) != 0)
        return false;
    mount = (status.stx_mask & STATX_MNT_ID) != 0
                ? status.stx_mnt_id
                : (uint64_t(status.stx_dev_major) << 32 | status.stx_dev_minor) | (1ull << 63);
    return true;
}

bool MountOfDescriptor(int fd, uint64_t& mount) { return MountAt(fd, "", AT_EMPTY_PATH, mount); }

// The folder's real path, without links: the top of its mount is found from it. The path
// the search gave, when the kernel cannot tell.
std::string RealFolderPath(int folderFd, const std::string& given) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length > 0 && size_t(length) < sizeof buffer && buffer[0] == '/')
        return WithSlash(std::string(buffer, size_t(length)));
    return WithSlash(given);
}

// A folder of ours below parentFd, made private when missing; only a real folder owned by
// this user is taken (a link or somebody else's folder could send the files elsewhere).
TDescriptor OwnFolderAt(int parentFd, const char* name) {
    if (mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) return TDescriptor();
    TDescriptor folder = OpenFolderAt(parentFd, name, false);
    struct stat status {};
    if (!folder.Valid() || fstat(folder.Get(), &status) != 0) return TDescriptor();
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        errno = EPERM;
        return TDescriptor();
    }
    return folder;
}

// files/ and info/ of a trash folder open at trashFd; null with errno when one cannot be had.
std::unique_ptr<TTrashFolder> OpenTrash(TDescriptor trashFd, std::string path,
                                        std::string topFolder) {
    auto trash = std::make_unique<TTrashFolder>();
    trash->Files = OwnFolderAt(trashFd.Get(), "files");
    if (!trash->Files.Valid()) return nullptr;
    trash->Info = OwnFolderAt(trashFd.Get(), "info");
    if (!trash->Info.Valid()) return nullptr;
    trash->Path = std::move(path);
    trash->TopFolder = std::move(topFolder);
    return trash;
}

// Memory-backed and kernel file systems: what is trashed there would be lost at the next
// start anyway, and the desktop's own trash does not offer them either.
bool HasNoTrash(int folderFd) {
    struct statfs fs {};
    if (fstatfs(folderFd, &fs) != 0) return true;
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return true;
    return FileSystemKindOf(int64_t(fs.f_type)) == TFileSystemKind::Pseudo;
}

// Why the trash folder of a mount could not be made for this user: 0 where the mount has
// none for it (its top may not be written, or the name holds something it must not use, as
// freedesktop.org's trash rules have it), else the system's reason (read-only, full, an I/O error),
// which the user needs to hear instead.
int SystemRefusal(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EEXIST:
        case ENOTDIR:
        case ELOOP:
            return 0;
        default:
            return error;
    }
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (home != nullptr) return "";  // set, but not to a usable place
    const passwd* user = getpwuid(geteuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

std::string DeletionDate() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name for the attempt: the file's own name first, then "name.2", "name.3" ...; cut
// short where NAME.trashinfo would not fit into a name.
std::string CandidateName(const std::string& baseName, int attempt) {
    const std::string suffix = attempt == 0 ? "" : "." + std::to_string(attempt + 1);
    const size_t room = kMaxNameBytes - std::char_traits<char>::length(kInfoSuffix) - suffix.size();
    std::string name = baseName.size() > room ? baseName.substr(0, room) : baseName;
    // Not cut inside a UTF-8 sequence, so that the name stays readable.
    if (name.size() < baseName.size())
        while (!name.empty() && (static_cast<unsigned char>(baseName[name.size()]) & 0xC0) == 0x80)
            name.pop_back();
    return name + suffix;
}

}  // namespace

TTrashFolders::~TTrashFolders() = default;

std::string TTrashFolders::EscapePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

TTrashFolder* TTrashFolders::Home(TTrashLookup& lookup, std::string& tried, int& error) {
    if (!homeLooked_) {
        homeLooked_ = true;
        const char* data = std::getenv("XDG_DATA_HOME");
        const bool fromData = data != nullptr && data[0] == '/';
        const std::string home = fromData ? "" : HomeFolder();
        // Without a usable home the path is named as given (an empty one stands for "/").
        std::string named = home.empty() ? std::string(std::getenv("HOME") ?: "$HOME") : home;
        if (named.empty()) named = "/";
        homeTried_ =
            fromData ? WithSlash(data) + "Trash/" : WithSlash(named) + ".local/share/Trash/";
        // The data folder may be made, as the base directory rules ask; a home that is
        // missing is not.
        struct stat status {};
        const bool homeExists = fromData || (!home.empty() && stat(home.c_str(), &status) == 0 &&
                                             S_ISDIR(status.st_mode));
        if (homeExists && MakeFoldersFor(homeTried_)) {
            TDescriptor trash = OpenFolder(homeTried_);
            if (trash.Valid() && MountOfDescriptor(trash.Get(), homeMount_))
                home_ = OpenTrash(std::move(trash), homeTried_, "");
        }
        if (!home_) {
            homeError_ = homeExists ? errno : 0;
            // Files on the mount where the home trash would be cannot be trashed elsewhere.
            std::string nearest = WithoutSlash(homeTried_);
            while (!MountAt(AT_FDCWD, nearest.c_str(), 0, homeMount_) && nearest.size() > 1) {
                const size_t slash = nearest.rfind('/');
                nearest = slash == 0 || slash == std::string::npos ? "/" : nearest.substr(0, slash);
            }
        }
    }
    tried = homeTried_;
    lookup = home_ ? TTrashLookup::Found : TTrashLookup::NotFound;
    error = home_ ? 0 : homeError_;
    return home_.get();
}

TTrashFolder* TTrashFolders::AtTopOf(int folderFd, const std::string& folderPath, uint64_t mount,
                                     TTrashLookup& lookup, int& error) {
    lookup = TTrashLookup::NoTrash;
    error = 0;
    auto known = tops_.find(mount);
    if (known != tops_.end()) {
        if (known->second) lookup = TTrashLookup::Found;
        if (const auto refused = topErrors_.find(mount); refused != topErrors_.end()) {
            lookup = TTrashLookup::Refused;
            error = refused->second;
        }
        return known->second.get();
    }
    std::unique_ptr<TTrashFolder>& trash = tops_[mount];
    if (HasNoTrash(folderFd)) return nullptr;

    // The top folder: the highest folder of the real path that is still on the same mount.
    std::string top = WithoutSlash(RealFolderPath(folderFd, folderPath));
    while (top != "/") {
        const size_t slash = top.rfind('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        uint64_t parentMount = 0;
        if (!MountAt(AT_FDCWD, parent.c_str(), 0, parentMount) || parentMount != mount) break;
        top = parent;
    }
    TDescriptor topFd = OpenFolder(top);
    uint64_t topMount = 0;
    if (!topFd.Valid() || !MountOfDescriptor(topFd.Get(), topMount) || topMount != mount)
        return nullptr;
    const std::string topFolder = WithSlash(top);
    const std::string uid = std::to_string(geteuid());

    // $topdir/.Trash/$uid, where an administrator made .Trash a real, sticky folder.
    struct stat status {};
    if (fstatat(topFd.Get(), ".Trash", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        TDescriptor shared = OpenFolderAt(topFd.Get(), ".Trash", false);
        TDescriptor own = shared.Valid() ? OwnFolderAt(shared.Get(), uid.c_str()) : TDescriptor();
        if (own.Valid())
            trash = OpenTrash(std::move(own), topFolder + ".Trash/" + uid + "/", topFolder);
    }
    // Otherwise $topdir/.Trash-$uid.
    if (!trash) {
        const std::string name = ".Trash-" + uid;
        TDescriptor own = OwnFolderAt(topFd.Get(), name.c_str());
        if (own.Valid()) trash = OpenTrash(std::move(own), topFolder + name + "/", topFolder);
        if (!trash && (error = SystemRefusal(errno)) != 0) {
            lookup = TTrashLookup::Refused;
            topErrors_[mount] = error;
        }
    }
    if (trash) lookup = TTrashLookup::Found;
    return trash.get();
}

TTrashFolder* TTrashFolders::For(int folderFd, const std::string& folderPath, TTrashLookup& lookup,
                                 std::string& tried, int& error, std::string& recordedFolder,
                                 bool skipHome) {
    uint64_t mount = 0;
    error = 0;
    if (!MountOfDescriptor(folderFd, mount)) {
        lookup = TTrashLookup::NoTrash;
        return nullptr;
    }
    TTrashFolder* home = Home(lookup, tried, error);
    if (!skipHome && mount == homeMount_) {
        recordedFolder = folderPath;
        return home;
    }
    recordedFolder = RealFolderPath(folderFd, folderPath);
    return AtTopOf(folderFd, folderPath, mount, lookup, error);
}

bool TTrashFolders::WriteInfo(TTrashFolder& trash, const std::string& baseName,
                              const std::string& originalPath, int& attempt,
                              std::string& trashName) {
    std::string path = originalPath;
    if (!trash.TopFolder.empty() && path.compare(0, trash.TopFolder.size(), trash.TopFolder) == 0)
        path = path.substr(trash.TopFolder.size());
    const std::string record =
        "[Trash Info]\nPath=" + EscapePath(path) + "\nDeletionDate=" + DeletionDate() + "\n";
    // The record is whole before it gets its name, so that a kill never leaves an empty or
    // cut one: written to a file without a name that is then linked in, or, where the file
    // system or /proc cannot do that, to a temporary name that is then renamed; neither
    // replaces a record that is there.
    const int infoFd = trash.Info.Get();
    TDescriptor unnamed(openat(infoFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.Valid() && !WriteAll(unnamed.Get(), record)) return false;
    const std::string unnamedPath = "/proc/self/fd/" + std::to_string(unnamed.Get());
    std::string temporary;
    const auto failed = [&](int error) {
        if (!temporary.empty()) unlinkat(infoFd, temporary.c_str(), 0);
        errno = error;
        return false;
    };
    for (; attempt < kMaxNameAttempts; ++attempt) {
        trashName = CandidateName(baseName, attempt);
        const std::string infoName = trashName + kInfoSuffix;
        int error = 0;
        if (unnamed.Valid()) {
            if (linkat(AT_FDCWD, unnamedPath.c_str(), infoFd, infoName.c_str(),
                       AT_SYMLINK_FOLLOW) == 0)
                return true;
            error = errno;
            if (error == EEXIST) continue;
            unnamed.Reset();
        }
        if (temporary.empty()) {
            static std::atomic<unsigned> written{0};
            temporary = ".twinfold-info-" + std::to_string(getpid()) + "-" +
                        std::to_string(++written) + ".tmp";
            TDescriptor info(openat(infoFd, temporary.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!info.Valid()) {
                temporary.clear();
                return failed(errno);
            }
            if (!WriteAll(info.Get(), record)) return failed(errno);
        }
        error = MoveToFreeName(infoFd, temporary.c_str(), infoFd, infoName.c_str());
        if (error == 0) return true;
        if (error != EEXIST) return failed(error);
    }
    return failed(EEXIST);
}

void TTrashFolders::RemoveInfo(TTrashFolder& trash, const std::string& trashName) {
    unlinkat(trash.Info.Get(), (trashName + kInfoSuffix).c_str(), 0);
}

}  // namespace twinfold
