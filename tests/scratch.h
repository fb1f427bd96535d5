// A scratch folder for a test program, under the system's temporary folder and named after the
// process, removed with everything in it when the program ends (each test runs as a program of its
// own, so leaving it would litter the folder with one per test). One prefix per program.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& test_scratch(const char* prefix) {
    struct scratcht {
        std::filesystem::path dir;
        ~scratcht() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const scratcht scratch{std::filesystem::temp_directory_path() /
                                  (std::string(prefix) + std::to_string(::getpid()))};
    std::filesystem::create_directories(scratch.dir);
    return scratch.dir;
}
