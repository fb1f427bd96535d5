// The embedded symbol table: every routine of the program's own code, its start (relative to the
// image base, rebased at run time) and its name, carried inside the executable.
//
// Block layout (32-bit little-endian integers, offsets from the block's start):
//   0  build number              4  position of the class list, counted from offset 20
//   8  class list length         12 routine-name list length       16 number of code segments
//   20 base address (first routine), then the routine sizes as variable-length numbers (7 bits a
//   byte, most significant group first, every byte but the last with its top bit set), then the
//   class names, the routine names (one more than the sizes), and per code segment its start and
//   length. A routine-name entry whose first byte is 1…31 is a class member: two bytes of class
//   index (base-128 digits, each plus one), then 1 constructor, 2 destructor, another byte below
//   0x20 a special member, else the member's name.
//
// The build step (tools/dbgembed, CMake function brisk_embed_symbols) fills the block after the
// link; a program that was not filled, or a damaged block, simply finds no routines.
//
// Lifecycle: InitDBG once (disasm_init does it); lookups afterwards. Lookups read only.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's build number, which the table must carry to be used for the call stack.
#define DBG_BUILD_NUMBER 13720

// Room for a displayed routine name, terminating zero included; longer names are cut.
#define DBG_NAME_SIZE 256

// Locates the lists of the program's own table. Always succeeds; a missing or damaged table leaves
// the lookups finding nothing.
void InitDBG();

// Uses another table instead (a block in the layout above, owned by the caller and kept alive);
// addresses in it are relative to imageBase. Returns 1 when the block is well formed, else 0 and
// the lookups find nothing.
int dbg_useTable(const uint8_t* block, size_t size, uintptr_t imageBase);

// The index-th zero-terminated string of a list (index 0 is the first).
const char* GetNameFromHeap(const char* list, int index);

// Writes the displayed name of the routine that begins exactly at address ("Class::member",
// "Class::~Class", a plain name) into text (DBG_NAME_SIZE bytes), or an empty text when no routine
// begins there. Returns 1 when one was found.
int GetRoutineByAddr(uintptr_t address, char* text);

// A routine found by dbg_findRoutine: the displayed name's four parts and where it starts.
struct dbg_routinet {
    const char* className; // empty for a plain name
    const char* separator; // "::" or empty
    const char* tilde;     // "~" for a destructor, else empty
    char member[DBG_NAME_SIZE];
    uintptr_t start;
};

// Finds the routine that contains address (at any offset). 1 when found.
int dbg_findRoutine(uintptr_t address, dbg_routinet* routine);
// 1 when address lies in one of the table's code segments.
int dbg_inSegment(uintptr_t address);
// The table's build number, or 0 when there is no table.
int dbg_tableBuild();

// Calls visit for every routine in address order with its size in bytes; returns the count.
int dbg_listRoutines(void (*visit)(const dbg_routinet* routine, uint32_t size, void* context), void* context);
// Segment i's real start and length; 0 when there is no such segment.
int dbg_segment(int i, uintptr_t* start, uint32_t* length);
