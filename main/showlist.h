// The show: the DZN files in playing order and the music that times them. The player plays it; the
// tools that play, capture or preview the whole show read the same show.
//
// A data folder may hold a show list, the member show.json:
//     {"scenes": ["intro.dzn", "tunnel.dzn"], "music": "track.ogg"}
// with 1 to MAIN_SCENES_MAX scenes; "music" may be left out (then "1.ogg"). Without the member the
// show is the presentation's own: the fourteen scene files and "1.ogg". The list is read strictly
// (no other keys, no key twice, nothing after it) and every name must be a member of the archive.
#pragma once

#include "core/file.h"

#define MAIN_SCENES_MAX 64
#define MAIN_SHOW_FILE "show.json"
#define MAIN_DEFAULT_MUSIC "1.ogg"
#define MAIN_ERROR_SIZE 256
#define MAIN_SHOW_MAX_BYTES 65536 // a list of 64 names takes a few kilobytes

struct main_showt {
    int count;
    char scenes[MAIN_SCENES_MAX][FILE_NAME_MAX + 1];
    char music[FILE_NAME_MAX + 1];
};

// The presentation's own show: the fourteen scenes and "1.ogg".
void main_defaultShow(main_showt* show);

// Reads the text of a show list (length bytes, not NUL-terminated). Returns 1 with show filled, or
// 0 with the fault in error ("not JSON: ...", "no scenes ...", "too many scenes ...", "unknown key
// ..."), without the file's name. Linear in length; nothing is read past it.
int main_parseShow(const char* text, int length, main_showt* show, char error[MAIN_ERROR_SIZE]);

// 1 when the archive holds the file name (the engine's lookup: letter case and / \ _ ignored).
using main_isMembert = int (*)(const char* name, const void* context);

// Checks every scene and the music against isMember. Returns 1, or 0 with the first name missing
// in error ("scene 2, \"x.dzn\": no such member").
int main_checkShow(const main_showt* show, main_isMembert isMember, const void* context,
                   char error[MAIN_ERROR_SIZE]);

// The show of the file module's archive: show.json read and checked when it is a member, else the
// default show. Returns 1, or 0 with "show.json: <fault>" in error. Needs only the archive (not
// the pool), so a tool can read a show without starting the engine.
int main_readShow(main_showt* show, char error[MAIN_ERROR_SIZE]);
