#include "tools/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string systemError(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// Every write completes or reports; short writes are retried.
bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

} // namespace

bool files_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t maxBytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? path + ": no such file" : systemError(path, "cannot open");
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > maxBytes) {
        error = path + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(maxBytes) + " this reads";
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(path, "cannot open");
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemError(path, "cannot read");
            ::close(fd);
            return false;
        }
        if (n == 0) break; // the file shrank while being read
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

std::string files_outputProblem(const std::string& path) {
    if (path.empty()) return "no output file named";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return path + ": is a folder, not a file";
    if (!fs::is_directory(folderOf(path), ec))
        return path + ": the folder " + folderOf(path) + " does not exist";
    return "";
}

files_output::files_output(const std::string& asked) : path(asked) {
    fs::path p(asked);
    temp = (p.parent_path() / ("." + p.filename().string() + ".part" + std::to_string(::getpid()))).string();
}

files_output::~files_output() {
    if (!done) ::unlink(temp.c_str());
}

bool files_output::commit(std::string& error) {
    if (std::string problem = files_outputProblem(path); !problem.empty()) {
        error = problem;
        return false;
    }
    struct stat st;
    if (::stat(temp.c_str(), &st) != 0) {
        error = path + ": nothing was written";
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = systemError(path, "cannot write");
        return false;
    }
    done = true;
    return true;
}

bool files_write(const std::string& path, const void* data, size_t size, std::string& error) {
    if (std::string problem = files_outputProblem(path); !problem.empty()) {
        error = problem;
        return false;
    }
    files_output output(path);
    int fd = ::open(output.temporary().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemError(path, "cannot write");
        return false;
    }
    bool written = writeAll(fd, data, size);
    int saved = errno;
    if (::close(fd) != 0 && written) written = false, saved = errno;
    if (!written) {
        errno = saved;
        error = systemError(path, "cannot write");
        return false;
    }
    return output.commit(error);
}

bool files_same(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}
