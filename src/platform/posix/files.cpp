// files.cpp -- create, write and close for the export, in the safe replace-on-close form
#include "platform/posix/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textzine {

namespace {

// Whether the name may be written: absent, or a regular file that its owner may write.
bool may_replace(const char* name, mode_t& mode) {
    struct stat st {};
    if (lstat(name, &st) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
        return true;
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
        return false;
    }
    mode = st.st_mode & 07777;
    return true;
}

bool plain_name(const char* name) {
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

} // namespace

FileService::~FileService() {
    for (OpenFile& file : open_) {
        if (file.fd >= 0) {
            ::close(file.fd);
            unlink(file.temporary.c_str());
        }
    }
}

std::optional<int> FileService::create(const char* name) {
    mode_t mode = 0;
    if (!plain_name(name) || !may_replace(name, mode)) {
        return std::nullopt;
    }
    for (std::size_t id = 0; id < open_.size(); ++id) {
        OpenFile& file = open_[id];
        if (file.fd >= 0) {
            continue;
        }
        std::string temporary = std::string(".") + name + ".XXXXXX";
        const int fd = mkstemp(temporary.data());
        if (fd < 0) {
            return std::nullopt;
        }
        if (fchmod(fd, mode) != 0) {
            ::close(fd);
            unlink(temporary.c_str());
            return std::nullopt;
        }
        file = {fd, false, name, std::move(temporary)};
        return static_cast<int>(id);
    }
    return std::nullopt;
}

long FileService::write(int id, const std::uint8_t* bytes, std::size_t count) {
    if (id < 0 || static_cast<std::size_t>(id) >= open_.size() || open_[id].fd < 0) {
        return -1;
    }
    OpenFile& file = open_[id];
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(file.fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            file.failed = true;
            return done == 0 ? -1 : static_cast<long>(done);
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

void FileService::close(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= open_.size() || open_[id].fd < 0) {
        return;
    }
    OpenFile& file = open_[id];
    bool ok = !file.failed && fsync(file.fd) == 0;
    ok = ::close(file.fd) == 0 && ok;
    mode_t mode = 0;
    // Another process may have put something in the name's place since it was created.
    ok = ok && may_replace(file.name.c_str(), mode);
    if (!ok || rename(file.temporary.c_str(), file.name.c_str()) != 0) {
        unlink(file.temporary.c_str());
    }
    file = {};
}

} // namespace textzine
