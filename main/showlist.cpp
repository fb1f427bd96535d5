/*
 * Produces a show either from built-in names or from the text of a show list. main_readShow fills
 * in the default first and, if the archive has a list, loads it, parses it over the default and
 * then checks the names against the archive. Parsing is done by small functions that share one
 * readert: each moves its position forward, and the first fault sets a flag that ends the loops
 * and decides the result. Text and name checks are separate, so a list can be parsed without an
 * archive.
 */
#include "main/showlist.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// These are the same names in the same order as main_sceneFiles; the two arrays are independent,
// so a change to one does not reach the other.
static const char* const defaultScenes[] = {
    "scene1.dzn",    "scene2.dzn",    "scene3.dzn",    "scene4.dzn",  "scene5.dzn",
    "scene6.dzn",    "scene7.dzn",    "scene8.dzn",    "scene9.dzn",  "scene10x1.dzn",
    "scene10x2.dzn", "scene10x3.dzn", "scene10x4.dzn", "scene11.dzn",
};

void main_defaultShow(main_showt* show) {
    std::memset(show, 0, sizeof *show);
    // count starts at 0 from the memset and serves as the write index. strcpy checks no bounds, so
    // a name added to the table must fit FILE_NAME_MAX characters.
    for (const char* name : defaultScenes) std::strcpy(show->scenes[show->count++], name);
    std::strcpy(show->music, MAIN_DEFAULT_MUSIC);
}

namespace {

// A reader over the list's text: only the shape of a show list is accepted, so there is no
// recursion and every step moves forward.
struct readert {
    const char* text;
    // at is the index of the next unread byte and stays within 0..length; text[at] may be read
    // only while at < length, as no NUL ends the text.
    int length, at;
    // The caller's buffer of MAIN_ERROR_SIZE bytes, written on the first fault.
    char* error;
    bool failed;
};

// Keeps the first fault and ignores later ones, so callers may carry on after a failure without
// replacing the message that names the real cause.
[[gnu::format(printf, 2, 3)]] void fail(readert* r, const char* format, ...) {
    if (r->failed) return;
    r->failed = true;
    int line = 1, column = 1;
    for (int i = 0; i < r->at && i < r->length; ++i) {
        column = r->text[i] == '\n' ? 1 : column + 1;
        line += r->text[i] == '\n';
    }
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    std::snprintf(r->error, MAIN_ERROR_SIZE, "%s (line %d, column %d)", what, line, column);
}

// strchr also finds the terminating NUL of its set, so the second test keeps a zero byte in the
// text from passing as white space.
void skipSpace(readert* r) {
    while (r->at < r->length && std::strchr(" \t\r\n", r->text[r->at]) && r->text[r->at]) ++r->at;
}

// Skips white space; true when the next character is c (which is then consumed).
bool take(readert* r, char c) {
    skipSpace(r);
    if (r->at < r->length && r->text[r->at] == c) {
        ++r->at;
        return true;
    }
    return false;
}

// Does not stop the caller: a missing character is recorded in r->failed, which the caller has to
// test before relying on what follows.
void expect(readert* r, char c, const char* what) {
    if (!take(r, c)) fail(r, "not JSON: expected %s", what);
}

// A string into out (FILE_NAME_MAX + 1 bytes); `what` names it when it is not a string. Only the
// escapes a file name can use are taken.
void readString(readert* r, char* out, const char* what) {
    if (!take(r, '"')) return fail(r, "%s must be in double quotes", what);
    int n = 0;
    for (;;) {
        if (r->at >= r->length) return fail(r, "not JSON: a name in quotes is not closed");
        auto c = static_cast<unsigned char>(r->text[r->at]);
        if (c == '"') break;
        if (c < 0x20) return fail(r, "not JSON: a control character inside a name");
        if (c == '\\') {
            // Steps onto the escaped character. A backslash at the very end of the text gives e =
            // 0, which matches no escape and fails without a read past the end.
            char e = ++r->at < r->length ? r->text[r->at] : 0;
            if (e != '"' && e != '\\' && e != '/')
                return fail(r, "a file name takes no escape but \\\" \\\\ and \\/");
            // The escaped character is stored here without going back to the closing-quote test,
            // so \" becomes part of the name.
            c = static_cast<unsigned char>(e);
        }
        // Tested before the store, so n never exceeds FILE_NAME_MAX and the last byte of out is
        // left for the NUL.
        if (n == FILE_NAME_MAX) return fail(r, "a name is longer than %d characters", FILE_NAME_MAX);
        out[n++] = static_cast<char>(c);
        ++r->at;
    }
    ++r->at;
    out[n] = 0;
}

void readScenes(readert* r, main_showt* show) {
    if (!take(r, '[')) return fail(r, "\"scenes\" must be a list: [\"intro.dzn\", ...]");
    if (take(r, ']')) return fail(r, "no scenes: the list needs 1 to %d names", MAIN_SCENES_MAX);
    do {
        skipSpace(r);
        // The limit is tested before count selects a slot, so a name after the last slot fails
        // without touching memory beyond scenes. count goes up before the name is read, so after a
        // failure it can include an incomplete entry.
        if (show->count == MAIN_SCENES_MAX) return fail(r, "too many scenes: at most %d", MAIN_SCENES_MAX);
        readString(r, show->scenes[show->count++], "each scene");
    } while (!r->failed && take(r, ','));
    expect(r, ']', "',' or ']' after a scene");
}

} // namespace

// Clears show first, so nothing of an earlier show survives. On a return of 0 show may be partly
// filled and must not be played.
int main_parseShow(const char* text, int length, main_showt* show, char error[MAIN_ERROR_SIZE]) {
    std::memset(show, 0, sizeof *show);
    readert r{text, length < 0 ? 0 : length, 0, error, false};
    // A byte-order mark is how some editors begin every UTF-8 file.
    if (r.length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) r.at = 3;
    bool scenes = false, music = false;
    skipSpace(&r);
    if (r.at == r.length) fail(&r, "not JSON: the file is empty");
    expect(&r, '{', "'{'");
    // An empty object skips the loop and is reported further down as having no scenes.
    if (!r.failed && !take(&r, '}')) {
        do {
            char key[FILE_NAME_MAX + 1];
            readString(&r, key, "not JSON: a key");
            if (r.failed) break;
            bool isScenes = std::strcmp(key, "scenes") == 0, isMusic = std::strcmp(key, "music") == 0;
            if (!isScenes && !isMusic) {
                fail(&r, "unknown key \"%s\" (the keys are \"scenes\" and \"music\")", key);
                break;
            }
            // Picks the flag that belongs to this key. Without the test a second "scenes" would
            // append its names to the first list, since count is not reset.
            if (isScenes ? scenes : music) {
                fail(&r, "\"%s\" is given twice", key);
                break;
            }
            // If the colon is missing the value is still read, but the message about the colon
            // stands and the loop ends afterwards.
            expect(&r, ':', "':' after a key");
            if (isScenes)
                scenes = true, readScenes(&r, show);
            else
                music = true, readString(&r, show->music, "\"music\"");
        } while (!r.failed && take(&r, ','));
        expect(&r, '}', "',' or '}'");
    }
    skipSpace(&r);
    if (!r.failed && r.at < r.length) fail(&r, "not JSON: text after the closing '}'");
    if (!r.failed && !scenes)
        fail(&r, "no scenes: the list needs \"scenes\": [...] with 1 to %d names", MAIN_SCENES_MAX);
    if (r.failed) return 0;
    if (!music) std::strcpy(show->music, MAIN_DEFAULT_MUSIC);
    return 1;
}

// Stops at the first name that isMember rejects, scenes before music. Scene numbers in the message
// start at 1.
int main_checkShow(const main_showt* show, main_isMembert isMember, const void* context,
                   char error[MAIN_ERROR_SIZE]) {
    for (int k = 0; k < show->count; ++k)
        if (!isMember(show->scenes[k], context)) {
            std::snprintf(error, MAIN_ERROR_SIZE, "scene %d, \"%s\": no such member", k + 1, show->scenes[k]);
            return 0;
        }
    if (!isMember(show->music, context)) {
        std::snprintf(error, MAIN_ERROR_SIZE, "music \"%s\": no such member", show->music);
        return 0;
    }
    return 1;
}

// Adapts the archive lookup to main_isMembert; a negative size means that there is no such member,
// and an empty member still counts as present.
static int main_inArchive(const char* name, const void*) {
    return file_memberSize(name) >= 0;
}

int main_readShow(main_showt* show, char error[MAIN_ERROR_SIZE]) {
    main_defaultShow(show);
    long size = file_memberSize(MAIN_SHOW_FILE);
    if (size < 0) return 1;
    // Static to keep 64 KB off the stack, so two calls must not run at the same time.
    static char text[MAIN_SHOW_MAX_BYTES];
    char fault[MAIN_ERROR_SIZE];
    if (size > MAIN_SHOW_MAX_BYTES)
        std::snprintf(fault, sizeof fault, "%ld bytes; a show list has at most %d", size,
                      MAIN_SHOW_MAX_BYTES);
    else if (file_loadFile(MAIN_SHOW_FILE, text) != size)
        std::snprintf(fault, sizeof fault, "the member cannot be unpacked");
    else if (main_parseShow(text, int(size), show, fault) &&
             main_checkShow(show, main_inArchive, nullptr, fault))
        return 1;
    // The fault is cut to 230 characters so that, with the member's name and the separator, the
    // line fits in error.
    std::snprintf(error, MAIN_ERROR_SIZE, "%s: %.230s", MAIN_SHOW_FILE, fault);
    return 0;
}
