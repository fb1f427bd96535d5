/*
 * Reads whole files, and replaces files by writing a temporary one beside the target and renaming
 * it over. Files read or noted are recorded by device and inode in maps behind a mutex; the output
 * checks consult them before writing and again in commit. Each files_output also asks for a slot
 * in a fixed table, which the signal handler walks to unlink unfinished files. An output is
 * constructed, written at temporary() and committed, in that order; its destructor removes what
 * was not committed and frees the slot.
 */
#include "tools/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The temporary files being written, for the interrupt handler: it may only read what is ready and
// call unlink, so each slot is a fixed buffer published by an atomic flag.
struct temporaryt {
    // taken gives the slot to one holder, ready tells the handler that path is complete. They are
    // separate because the path is copied between the two.
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};
temporaryt temporaries[64];

// Uses atomics, fixed buffers and calls permitted in a signal handler; a lock or an allocation
// could deadlock on one held by the interrupted code. The raised signal is blocked while the
// handler runs, so the default action ends the process when it returns.
extern "C" void removeTemporaries(int signal) {
    for (temporaryt& t : temporaries)
        if (t.ready.load()) ::unlink(t.path);
    // The usual end by this signal, now that nothing is left half written.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Catches the interrupts once; one that is ignored (nohup, a background job) stays ignored.
void catchInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = removeTemporaries;
            sigemptyset(&action.sa_mask);
            // Blocks all three in the handling thread, so a second interrupt there does not cut
            // into the cleanup.
            for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, other);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// Null when the path does not fit a slot or all 64 are taken. The output then still works and its
// destructor still removes the file, but the handler does not know of it.
temporaryt* holdTemporary(const std::string& path) {
    catchInterrupts();
    if (path.size() >= PATH_MAX) return nullptr;
    for (temporaryt& t : temporaries) {
        // A failed exchange overwrites free with the value it found, so it starts as false again
        // for each slot.
        bool free = false;
        if (!t.taken.compare_exchange_strong(free, true)) continue;
        // Copied before ready is set, so the handler cannot see half a name.
        std::memcpy(t.path, path.c_str(), path.size() + 1);
        t.ready.store(true);
        return &t;
    }
    return nullptr;
}

void releaseTemporary(temporaryt* t) {
    if (!t) return;
    // ready goes first: once taken is false another thread may fill the slot, and clearing ready
    // after that would hide its file from the handler.
    t->ready.store(false);
    t->taken.store(false);
}

// The inputs by device and inode, with the name each was read by.
std::mutex inputsMutex;
std::map<std::pair<dev_t, ino_t>, std::string> inputs;
std::map<std::pair<dev_t, ino_t>, std::string> inputFolders; // every file under one is an input

void noteFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::lock_guard<std::mutex> lock(inputsMutex);
    // emplace leaves an existing entry alone, so messages use the first name a file was noted by.
    inputs.emplace(std::make_pair(st.st_dev, st.st_ino), path);
}

std::string systemError(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    // A bare name such as out.dzn has an empty parent, which stands for the current folder.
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
    // Noted once the open has succeeded, so a file that could not be opened does not block a later
    // output.
    noteFile(path);
    try {
        // The size comes from the stat above: bytes appended since then are not read, and if the
        // file shrank the vector is cut to what was read.
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory reading its " + std::to_string(st.st_size) + " bytes";
        ::close(fd);
        return false;
    }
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
    return files_inputProblem(path);
}

std::string files_folderProblem(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "";
    // Has to come before the exists call below, which overwrites ec.
    if (ec.value() == ELOOP) return path + ": a loop of links (each leads back to another)";
    return path + (fs::exists(path, ec) ? ": is a file, not a folder" : ": no such folder");
}

void files_noteInput(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return noteFile(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(inputsMutex);
    inputFolders.emplace(std::make_pair(st.st_dev, st.st_ino), path);
}

void files_allowReplacing(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(inputsMutex);
    // Erases the file's own entry. Noted folders are not touched, so a file under one of them is
    // still refused.
    inputs.erase(std::make_pair(st.st_dev, st.st_ino));
}

std::string files_inputProblem(const std::string& path) {
    struct stat st;
    // Nothing is overwritten when the path does not exist, so a new file inside an input folder is
    // accepted.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    std::lock_guard<std::mutex> lock(inputsMutex);
    if (auto it = inputs.find(std::make_pair(st.st_dev, st.st_ino)); it != inputs.end())
        return path + ": the output would overwrite the input " + it->second;
    // A file under an input folder, whatever links lead to it: its folders, one by one up to the root.
    std::error_code ec;
    // Links are resolved first, so the walk follows the real location: a link to /b/in/x.png tests
    // /b/in, /b and /. If that fails, ec skips the loop.
    fs::path real = fs::canonical(path, ec);
    for (fs::path folder = real.parent_path(); !ec && !folder.empty(); folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &st) == 0)
            if (auto it = inputFolders.find(std::make_pair(st.st_dev, st.st_ino)); it != inputFolders.end())
                return path + ": the output would overwrite the input " + path + " in " + it->second;
        // The parent of the root is the root itself, so the walk would not end without this.
        if (folder == folder.root_path()) break;
    }
    return "";
}

files_output::files_output(const std::string& asked) : path(asked) {
    fs::path p(asked);
    // For out/a.png in process 4321 this is out/.a.png.part4321. Staying in the same folder keeps
    // both names on one file system, which rename needs.
    temp = (p.parent_path() / ("." + p.filename().string() + ".part" + std::to_string(::getpid()))).string();
    held = holdTemporary(temp);
}

files_output::~files_output() {
    // The slot is released after the unlink, so an interrupt in between still finds the name;
    // unlinking it twice does no harm.
    if (!done) ::unlink(temp.c_str());
    releaseTemporary(static_cast<temporaryt*>(held));
}

// A file replaced keeps its permissions.
static void keepMode(const std::string& path, const std::string& temp) {
    struct stat st;
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(temp.c_str(), st.st_mode & 07777);
}

bool files_output::commit(std::string& error) {
    // Checked again because the target may have become a folder or a noted input since the output
    // was constructed.
    if (std::string problem = files_outputProblem(path); !problem.empty()) {
        error = problem;
        return false;
    }
    struct stat st;
    if (::stat(temp.c_str(), &st) != 0) {
        error = path + ": nothing was written";
        return false;
    }
    // Done before the rename, so the new contents do not appear under the asked name with other
    // permissions.
    keepMode(path, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = systemError(path, "cannot write");
        return false;
    }
    done = true;
    return true;
}

// Writes the bytes to the output's temporary file, created with newMode less the umask.
static bool writeTemporary(const files_output& output, const void* data, size_t size, unsigned newMode,
                           std::string& error) {
    int fd = ::open(output.temporary().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, newMode);
    if (fd < 0) {
        error = systemError(output.path, "cannot write");
        return false;
    }
    bool written = writeAll(fd, data, size);
    // close may change errno, so the write's error is saved first. A failed close counts as a
    // failed write, since delayed write errors can surface there.
    int saved = errno;
    if (::close(fd) != 0 && written) written = false, saved = errno;
    if (!written) {
        errno = saved;
        error = systemError(output.path, "cannot write");
        return false;
    }
    return true;
}

bool files_write(const std::string& path, const void* data, size_t size, std::string& error,
                 unsigned newMode) {
    if (std::string problem = files_outputProblem(path); !problem.empty()) {
        error = problem;
        return false;
    }
    files_output output(path);
    return writeTemporary(output, data, size, newMode, error) && output.commit(error);
}

bool files_writeAll(const std::vector<files_entry>& entries, std::string& error) {
    for (const files_entry& entry : entries)
        if (std::string problem = files_outputProblem(entry.path); !problem.empty()) {
            error = problem;
            return false;
        }
    // Owning the outputs here means that an early return destroys them, which removes the
    // temporary files not yet committed.
    std::vector<std::unique_ptr<files_output>> outputs;
    for (const files_entry& entry : entries) {
        outputs.push_back(std::make_unique<files_output>(entry.path));
        if (!writeTemporary(*outputs.back(), entry.bytes->data(), entry.bytes->size(), FILES_MODE_DATA,
                            error))
            return false;
    }
    // Every byte is on disk: only renames are left, which fail only if the folder changed meanwhile.
    for (const std::unique_ptr<files_output>& output : outputs)
        if (!output->commit(error)) return false;
    return true;
}
