// The file module: every data file of the system is a member of one RAR archive appended to the
// executable and scrambled; modules load members by name into memory.
//
// Executable layout: program image (L bytes), scrambled archive, 8-byte trailer. The trailer's two
// little-endian words locate the archive (see file_makeTrailer). Scrambling XORs the archive from
// its byte 7 on with a keystream of the system generator seeded by its first 32-bit word, so the
// same routine scrambles and unscrambles.
//
// Lifecycle: file_initSystem (InitZRARLib) reads and unscrambles the archive once at start-up; a
// missing executable or an impossible trailer leaves an empty archive in which no member is found.
// Every load scans the in-memory headers from the start and decodes one member. Nothing is freed:
// the image and the 1 MiB decoder window live as long as the process.
//
// Names: callers name files relative to the archive's "data\" folder ("scene1.dzn", "menu\go.tga").
// Matching ignores case, and "/", "\", "_" match one another (see brisk::toupper).
//
// Threading: main thread only; one cursor, one window and one path buffer, so loads cannot overlap.
#pragma once

#include <cstddef>
#include <cstdint>

struct file_interfacet {
    // Reads the archive appended to the running executable; the parameter is not used.
    void (*initSystem)(void* param);
    // Unpacks the member data\<name> into destination, which must hold the whole member; returns
    // the byte count, 0 when the member is absent, damaged, encrypted or of an unknown version.
    int (*loadFile)(const char* name, void* destination);
    // loadFile into the memory pool's temporary area; a member larger than the area is fatal.
    int (*loadFileToTemp)(const char* name);
    // Does nothing: the archive stays until the process ends.
    void (*freeSystem)();
};

const file_interfacet* file_getInterface();

void file_initSystem(void* param);
int file_loadFile(const char* name, void* destination);
int file_loadFileToTemp(const char* name);
void file_freeSystem();

// The system's one pseudo-random generator (the ISO C example): state = state * 1103515245 + 12345
// (mod 2^32), result = (state >> 16) & 0x7FFF. Shared by the unscrambler and the launcher. In a
// namespace so that the C library's functions of the same names stay what they are elsewhere.
namespace brisk {
void srand(uint32_t seed);
int rand();
// Folds a name character for matching: 0x3A-0x60 except "\" and "_" move up by 0x20 (capitals to
// lower case, and "<" ">" "?" "@" "[" "]" "^" "`" with them); then "/" and "\" become "_".
// The character is taken as signed 8 bits; bytes from 0x80 up are unchanged.
int toupper(int character);
} // namespace brisk

// 0 when the names are equal after folding every character, 1 otherwise (no ordering).
int stricomp(const char* a, const char* b);

// "data\" followed by name, in a 64-byte buffer that the next call overwrites.
char* GetFileName(const char* name);

// Reads the archive of the running executable and unscrambles it (the parameter is not used).
void InitZRARLib(void* param);

// Extracts the member stored under path into destination; *count receives the bytes written.
// Returns 1 when found and extracted with a good CRC32, else 0 with *count = 0. A password is
// never used: encrypted members are not extracted. A member larger than the temporary area, when
// the destination is that area, is fatal.
int UnpackFile(unsigned char* destination, int* count, const char* path, const char* password);

// Not part of the table: the unpacked size of the file data\<name> (folders are not files), or
// -1 when the archive holds none. Reads headers only; lets a caller size a destination for loadFile.
long file_memberSize(const char* name);

// The name of the member last asked for ("" before the first), for a message about what was being
// loaded when memory ran out.
const char* file_lastAsked();

// Longest name a caller may pass (the path buffer holds "data\", the name and its NUL).
#define FILE_NAME_MAX 58

// Scrambles or unscrambles an archive image in place (the two are the same operation).
void file_scramble(unsigned char* image, size_t length);

// The 8-byte trailer for an archive placed at offset archiveOffset of an executable whose first
// archiveOffset bytes are program: word 0 = C ^ key0, word 1 = archiveOffset ^ crc32(first C bytes)
// ^ key1, with C = min(archiveOffset, FILE_TRAILER_COVERED).
#define FILE_TRAILER_SIZE 8
#define FILE_TRAILER_COVERED 65536
void file_makeTrailer(const unsigned char* program, size_t archiveOffset,
                      unsigned char trailer[FILE_TRAILER_SIZE]);

// The offset at which the trailer of the file at path says its archive begins (the length of the
// program before it), or -1 when the file or its trailer is unusable.
long file_packedOffset(const char* path);

// Reads the file at path, locates its archive through the trailer and returns the unscrambled image
// (malloc'd, *length bytes); null with *length = 0 when the file or its trailer is unusable.
unsigned char* file_readPacked(const char* path, size_t* length);

// Checks the packed data of the file at path before the program starts: true when its archive is
// whole; else false with one line naming shownName and what is wrong ("no packed data found", "the
// packed data is damaged or cut short (the archive ends at byte N of M)", "cannot read the
// program's own file: REASON"). Members are not decoded: a member's CRC is checked when it loads.
bool file_checkPacked(const char* path, const char* shownName, char* message, size_t size);

// Makes image (malloc'd, owned from now on) the module's archive; null gives an empty archive.
void file_useArchive(unsigned char* image, size_t length);
