// files.cpp -- create, write and close for the export: a new file put in place, or the old one
// written in place after its space is reserved
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/printable.h"

namespace textzine {

namespace {

constexpr mode_t SET_ID_BITS = S_ISUID | S_ISGID;
constexpr mode_t MODE_BITS = 07777;

// The reasons given in more than one place.
constexpr const char* READ_ONLY_FILE = "the file is read-only";
constexpr const char* ANOTHER_USERS_FILE = "the file belongs to another user";
constexpr const char* ANOTHER_USERS_SET_ID_FILE = "the file is set-ID and belongs to another user";

bool plain_name(const char* name) {
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A failure that does not depend on what was being done, in plain words.
std::string in_plain_words(int error) {
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the file would be larger than the file size limit allows";
    case EROFS:
        return "the disk is read-only";
    case ETXTBSY:
        return "the file is a program that is running";
    case EIO:
        return "the disk reported an error";
    default:
        return std::string("the system refused: ") + std::strerror(error);
    }
}

// What is in the way where a name is not a regular file.
std::string in_the_way(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder of that name is in the way";
    }
    if (S_ISLNK(mode)) {
        return "a link of that name is in the way";
    }
    return "a device, pipe or socket of that name is in the way";
}

// Why an existing regular file may not be written by this process at all, or nothing. The
// owner's write bit decides read-only, for root too, as the PC's read-only attribute does.
std::string may_not_write(const struct stat& file) {
    if (!S_ISREG(file.st_mode)) {
        return in_the_way(file.st_mode);
    }
    if ((file.st_mode & S_IWUSR) == 0) {
        return READ_ONLY_FILE;
    }
    // Only its owner and root may take the set-ID bits off; nobody else writes such a file.
    if ((file.st_mode & SET_ID_BITS) != 0 && file.st_uid != geteuid() && geteuid() != 0) {
        return ANOTHER_USERS_SET_ID_FILE;
    }
    return {};
}

// Why opening an existing name for writing failed; `seen` is what lstat found there before.
std::string refused_open(int error, const struct stat& seen) {
    switch (error) {
    case ELOOP:
        return in_the_way(S_IFLNK);
    case EISDIR:
        return in_the_way(S_IFDIR);
    case ENXIO: // a pipe that nobody reads
        return in_the_way(S_IFIFO);
    case EACCES:
    case EPERM:
        if ((seen.st_mode & S_IWUSR) == 0 || seen.st_uid == geteuid()) {
            return READ_ONLY_FILE;
        }
        return ANOTHER_USERS_FILE;
    default:
        return in_plain_words(error);
    }
}

// Why a new file cannot be made in the current folder.
std::string refused_create(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "the folder is read-only";
    case ENOENT:
        return "the folder no longer exists";
    default:
        return in_plain_words(error);
    }
}

// Why the name may not be replaced by a new file now, or nothing: the new file must take the
// place of one that is ours alone, as an export in place would have written it.
std::string may_not_replace(const struct stat& file) {
    if (std::string reason = may_not_write(file); !reason.empty()) {
        return reason;
    }
    if (file.st_uid != geteuid()) {
        return ANOTHER_USERS_FILE;
    }
    if (file.st_nlink != 1) {
        return "another program linked the file elsewhere while it was written";
    }
    return {};
}

bool write_fully(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Zeros from `from` to `to`, for a file system without fallocate: the space a write would need
// past the end is then taken, and nothing before `from` is touched.
bool write_zeros(int fd, off_t from, off_t to) {
    static const std::array<std::uint8_t, 4096> zeros{};
    while (from < to) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(zeros.size())));
        const ssize_t n = ::pwrite(fd, zeros.data(), count, from);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        from += n;
    }
    return ::fdatasync(fd) == 0;
}

// Puts the file back to the size it had, where it has another one now.
void restore_size(int fd, off_t size) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size != size) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, size);
    }
}

// Reserves the first `length` bytes of the file, so that writing them cannot run out of space.
// On failure the file keeps its size and its bytes, and errno says why.
bool reserve(int fd, off_t length) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        return false;
    }
    if (length == 0 || ::fallocate(fd, 0, 0, length) == 0) {
        return true;
    }
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        // No fallocate here (ramfs, some network file systems): the bytes past the end are
        // written as zeros first; those before it are overwritten and need no new space.
        if (write_zeros(fd, before.st_size, length)) {
            return true;
        }
        error = errno;
    }
    // A reservation cut short may have grown the file: back to the length it had.
    restore_size(fd, before.st_size);
    errno = error;
    return false;
}

} // namespace

std::string failed_export_line(const FailedExport& failure) {
    return printable("textzine: " + failure.name + " was not written: " + failure.reason);
}

FileService::~FileService() {
    for (OpenFile& file : open_) {
        if (file.fd >= 0) {
            ::close(file.fd);
        }
        drop_temporary(file);
    }
}

bool FileService::open_temporary(OpenFile& file, std::string& why_not) {
    std::string temporary = "." + file.name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why_not = refused_create(errno);
        return false;
    }
    file.fd = fd;
    file.temporary = std::move(temporary);
    return true;
}

void FileService::drop_temporary(OpenFile& file) {
    if (!file.temporary.empty()) {
        ::unlink(file.temporary.c_str());
        file.temporary.clear();
    }
}

std::optional<int> FileService::create(const char* name, std::string& why_not) {
    if (!plain_name(name)) {
        why_not = "the name is not a plain file name";
        return std::nullopt;
    }
    const auto free =
        std::find_if(open_.begin(), open_.end(), [](const OpenFile& file) { return file.fd < 0; });
    if (free == open_.end()) {
        why_not = "too many exports are open at once";
        return std::nullopt;
    }
    const int id = static_cast<int>(free - open_.begin());
    OpenFile file;
    file.name = name;

    struct stat seen {};
    if (::lstat(name, &seen) != 0) {
        if (errno != ENOENT) {
            why_not = errno == EACCES ? "the folder may not be entered" : in_plain_words(errno);
            return std::nullopt;
        }
        // A new name: the new file takes it only if nobody else has meanwhile (put_in_place).
        if (!open_temporary(file, why_not)) {
            return std::nullopt;
        }
        *free = std::move(file);
        return id;
    }
    if (!S_ISREG(seen.st_mode)) {
        why_not = in_the_way(seen.st_mode);
        return std::nullopt;
    }
    // The decision is taken on the file opened, so that nothing swapped in after the lstat above
    // is written: without O_TRUNC this changes nothing yet, and the kernel checks the permission.
    const int fd = ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why_not = refused_open(errno, seen);
        return std::nullopt;
    }
    struct stat existing {};
    if (::fstat(fd, &existing) != 0) {
        why_not = in_plain_words(errno);
        ::close(fd);
        return std::nullopt;
    }
    why_not = may_not_write(existing);
    if (!why_not.empty()) {
        ::close(fd);
        return std::nullopt;
    }
    // The new file replaces the old only where nothing but the bytes would change: the file is
    // ours alone, and the new one can be made beside it in the same group.
    std::string no_temporary;
    if (may_not_replace(existing).empty() && open_temporary(file, no_temporary)) {
        struct stat made {};
        if (::fstat(file.fd, &made) == 0 &&
            (made.st_gid == existing.st_gid || ::fchown(file.fd, -1, existing.st_gid) == 0)) {
            ::close(fd);
            *free = std::move(file);
            return id;
        }
        ::close(file.fd);
        drop_temporary(file);
    }
    file.fd = fd;
    file.way = Way::in_place;
    *free = std::move(file);
    return id;
}

std::string FileService::prepare_in_place(OpenFile& file, off_t length) {
    struct stat before {};
    if (::fstat(file.fd, &before) != 0) {
        return in_plain_words(errno);
    }
    if (!reserve(file.fd, length)) {
        return in_plain_words(errno);
    }
    if ((before.st_mode & SET_ID_BITS) != 0 &&
        ::fchmod(file.fd, before.st_mode & MODE_BITS & ~SET_ID_BITS) != 0) {
        std::string reason = errno == EPERM ? ANOTHER_USERS_SET_ID_FILE : in_plain_words(errno);
        restore_size(file.fd, before.st_size);
        return reason;
    }
    file.prepared = true;
    return {};
}

long FileService::write(int id, const std::uint8_t* bytes, std::size_t count) {
    if (id < 0 || static_cast<std::size_t>(id) >= open_.size() || open_[id].fd < 0) {
        return -1;
    }
    OpenFile& file = open_[id];
    if (!file.failure.empty()) {
        return -1;
    }
    if (file.way == Way::in_place && !file.prepared) {
        // The whole of the first write is reserved before any byte of it is written. The
        // export makes one write; a later one that finds no space leaves the file part written.
        file.failure = prepare_in_place(file, file.written + static_cast<off_t>(count));
        if (!file.failure.empty()) {
            return -1;
        }
    } else if (file.way == Way::in_place &&
               !reserve(file.fd, file.written + static_cast<off_t>(count))) {
        file.failure = in_plain_words(errno);
        return -1;
    }
    std::size_t done = 0;
    if (!write_fully(file.fd, bytes, count, done)) {
        file.failure = in_plain_words(errno);
    }
    file.written += static_cast<off_t>(done);
    return done == 0 && count != 0 ? -1 : static_cast<long>(done);
}

// The new file takes the name's place, if the name is still free or still names a file that is
// ours alone. Yields why not, or nothing.
std::string FileService::put_in_place(OpenFile& file) {
    if (::fsync(file.fd) != 0) {
        return in_plain_words(errno);
    }
    // Twice at most: a name taken by another program just before the rename is looked at again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat now {};
        const bool absent = ::lstat(file.name.c_str(), &now) != 0;
        if (absent && errno != ENOENT) {
            return refused_create(errno);
        }
        if (!absent) {
            if (std::string reason = may_not_replace(now); !reason.empty()) {
                return reason;
            }
        }
        const mode_t mode = absent ? new_file_mode() : now.st_mode & MODE_BITS & ~SET_ID_BITS;
        if (::fchmod(file.fd, mode) != 0) {
            return in_plain_words(errno);
        }
        if (!absent) {
            if (::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
                return refused_create(errno);
            }
            return {};
        }
        if (::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system or kernel that cannot rename without replacing: as close as it
            // allows.
            if (::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
                return refused_create(errno);
            }
            return {};
        }
        if (errno != EEXIST) {
            return refused_create(errno);
        }
    }
    return "another program kept writing a file of that name";
}

std::optional<FailedExport> FileService::close(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= open_.size() || open_[id].fd < 0) {
        return std::nullopt;
    }
    OpenFile& file = open_[id];
    std::string failure = file.failure;
    if (file.way == Way::replace) {
        if (failure.empty()) {
            failure = put_in_place(file);
        }
        ::close(file.fd);
        if (!failure.empty()) {
            drop_temporary(file);
        }
    } else {
        if (failure.empty() && !file.prepared) {
            failure = prepare_in_place(file, 0); // nothing was written: an empty file
        }
        if (failure.empty() && ::ftruncate(file.fd, file.written) != 0) {
            failure = in_plain_words(errno);
        }
        if (failure.empty() && ::fsync(file.fd) != 0) {
            failure = in_plain_words(errno);
        }
        if (::close(file.fd) != 0 && failure.empty()) {
            failure = in_plain_words(errno);
        }
    }
    FailedExport result{file.name, std::move(failure)};
    file = {};
    if (result.reason.empty()) {
        return std::nullopt;
    }
    return result;
}

} // namespace textzine
