// How the symbol table travels inside an executable: a reserved block of read-only data in its own
// section, filled after the link by the build step (tools/dbgembed) without moving any code.
//
// Reserved block: 8 bytes DBG_MAGIC, the table's size in bytes (32-bit little-endian), 4 bytes
// zero, then the table itself (layout in crash/symbols.h). An unfilled block has size 0.
#pragma once

#define DBG_SECTION_NAME ".brisk_dbg"
#define DBG_MAGIC "BRISKDBG"
#define DBG_MAGIC_BYTES 'B', 'R', 'I', 'S', 'K', 'D', 'B', 'G'
#define DBG_HEADER_SIZE 16
// Room for the table: the toolbox, the largest program, needs about a third of it. Sanitizer builds
// (unoptimised, every helper a routine of its own) set a larger block on the command line.
#ifndef DBG_RESERVED_SIZE
#define DBG_RESERVED_SIZE (1024 * 1024)
#endif
