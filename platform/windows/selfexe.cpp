#include "platform/selfexe.h"

#include <windows.h>

#include <string>

// The linker's symbol for the program's DOS header, the start of the image as loaded.
extern "C" IMAGE_DOS_HEADER __ImageBase;

uintptr_t platform_selfImageBase() {
    return reinterpret_cast<uintptr_t>(&__ImageBase);
}

// The narrow path that the C library's fopen takes (the ANSI code page) for a wide path, or "" when
// the code page cannot spell it.
static std::string narrow(const wchar_t* wide) {
    BOOL lossy = FALSE;
    int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) return "";
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), size, nullptr, &lossy);
    out.resize(size_t(size - 1));
    return lossy ? "" : out;
}

// The module file name of the program, long paths included. A folder whose name the code page
// cannot spell is reached through its short (8.3) name, which is plain ASCII.
const char* platform_selfExecutablePath() {
    static const std::string path = [] {
        std::wstring wide(MAX_PATH, L'\0');
        for (;;) {
            DWORD length = GetModuleFileNameW(nullptr, wide.data(), DWORD(wide.size()));
            if (length == 0) return std::string();
            if (length < wide.size()) {
                wide.resize(length);
                break;
            }
            wide.resize(wide.size() * 2);
        }
        std::string out = narrow(wide.c_str());
        if (!out.empty()) return out;
        DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
        std::wstring brief(size, L'\0');
        if (size == 0 || GetShortPathNameW(wide.c_str(), brief.data(), size) >= size) return std::string();
        brief.resize(wcslen(brief.c_str()));
        return narrow(brief.c_str());
    }();
    return path.c_str();
}
