// Running the crash victim (crash_victim.cpp) from a test and reading what it left behind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct victimrunt {
    int status = -1;                            // wait status of the victim
    std::string out, err;                       // its standard output and error
    bool saved = false;                         // crashinfo.txt exists next to it
    std::string file;                           // its content
    std::map<std::string, uintptr_t> announced; // "fault", "data", "routine" from its output
    std::vector<std::pair<uint32_t, std::string>> threads;
    int pid = 0;
};

// A private folder holding a copy of the victim, so that parallel tests each get their own
// crashinfo.txt next to "their" executable.
struct victimdirt {
    std::string path;
    // The folder it runs in and the command that starts it, with any environment before it
    // ("env NAME=VALUE ... ./crash_victim"); by default the folder and ./crash_victim.
    std::string cwd, program;
    victimdirt();
    ~victimdirt();
    // Starts the victim in the folder with args and waits for it; shell redirections keep its output.
    victimrunt run(const std::string& args) const;
    // Starts it in the background; collect() waits for it and reads the results.
    void start(const std::string& args) const;
    victimrunt collect() const;
    // What the victim has printed so far (it flushes before faulting).
    victimrunt peek() const;
};

std::string hex16(uint64_t value);
// An address as the report prints it outside the registers: at least eight hexadecimal digits.
std::string hexAddress(uint64_t value);
int countOf(const std::string& text, const std::string& part);
// The report file's lines joined with LF, as the report appears on standard error.
std::string withoutCarriageReturns(const std::string& text);
