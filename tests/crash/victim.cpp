/*
 * Runs the crash program in a temporary folder of its own and gathers what it leaves there into
 * one result. start() launches it through a background shell that sends its output to files and
 * writes status.txt last; collect() waits for that file and lets peek() read everything. Files are
 * the only link between the two sides, so peek() also works while the program is still running.
 */
#include "victim.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

// A missing file and an empty one both give an empty text; only *exists tells them apart.
static std::string readFile(const std::string& path, bool* exists = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (exists) *exists = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

victimdirt::victimdirt() {
    // mkdtemp() replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/brisk-crash-XXXXXX";
    path = mkdtemp(pattern);
    std::filesystem::copy_file(VICTIM_PATH, path + "/crash_victim");
    cwd = path;
    program = "./crash_victim";
}

victimdirt::~victimdirt() {
    std::filesystem::remove_all(path);
}

void victimdirt::start(const std::string& args) const {
    // The sanitizers leave the fault signals to the program's own handlers. The status file appears
    // whole (renamed into place): the shell's redirection creates it empty before the number is in.
    std::string command = "cd " + cwd +
                          " && (ASAN_OPTIONS=\"$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                          "handle_sigill=0:allow_user_segv_handler=1\" timeout -s KILL 60 " +
                          program + " " + args + " >" + path + "/out.txt 2>" + path + "/err.txt; echo $? >" +
                          path + "/status.new && mv " + path + "/status.new " + path + "/status.txt) &";
    std::system(command.c_str());
}

victimrunt victimdirt::collect() const {
    // 700 waits of 0.1 s are at least 70 s, longer than the 60 s after which timeout kills the
    // program. If the file still does not appear, peek() reports status -1.
    for (int i = 0; i < 700 && !std::filesystem::exists(path + "/status.txt"); i++) {
        std::system("sleep 0.1");
    }
    return peek();
}

victimrunt victimdirt::peek() const {
    victimrunt run;
    std::string code = readFile(path + "/status.txt");
    // The shell reports a death by signal as 128 + signal; a plain exit as its status.
    int value = code.empty() ? -1 : std::atoi(code.c_str());
    // Rebuilds a wait status: 139 becomes 11 (a signal), a plain exit with 1 becomes 256.
    run.status = value > 128 && value < 160 ? (value - 128) : value << 8;
    if (value < 0) run.status = -1;
    run.out = readFile(path + "/out.txt");
    run.err = readFile(path + "/err.txt");
    run.file = readFile(path + "/crashinfo.txt", &run.saved);
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "thread") {
            uint32_t id;
            words >> id;
            std::string name;
            // The name is the rest of the line, so it may contain spaces.
            std::getline(words >> std::ws, name);
            run.threads.emplace_back(id, name);
        } else if (key == "pid") {
            words >> run.pid;
        } else if (key == "fault" || key == "data" || key == "routine") {
            std::string value;
            words >> value;
            run.announced[key] = std::stoull(value, nullptr, 16);
        }
    }
    return run;
}

victimrunt victimdirt::run(const std::string& args) const {
    // An old status.txt would make collect() return at once with the previous run's results.
    std::filesystem::remove(path + "/status.txt");
    start(args);
    return collect();
}

std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string hexAddress(uint64_t value) {
    char text[17];
    // Base 16 accepts the digits with or without 0x.
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(value));
    return text;
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

std::string withoutCarriageReturns(const std::string& text) {
    std::string out;
    // Only a CR directly before an LF is dropped; a lone one stays.
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
