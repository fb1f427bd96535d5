/*
 * Finds a member in a RAR image and delivers its checked bytes. rar_extract drives everything:
 * rar_open places the cursor after the main header, rar_nextMember moves it from one file header
 * to the next, and the packed bytes are then reached through dataOffset rather than the cursor.
 * Stored and decoded data both pass through writeOutput, which keeps the length and CRC compared
 * at the end. In a solid archive the compressed members passed on the way are remembered, so that
 * they can be decoded first when the wanted one continues them.
 */
#include "platform/rar/rar.h"

#include <zlib.h>

#include <cstring>
#include <vector>

// Relies on position never exceeding size, which rar_seek and this function keep; otherwise the
// subtraction would wrap.
size_t rar_read(rar_cursort* cursor, void* out, size_t count) {
    size_t available = cursor->size - cursor->position;
    if (count > available) count = available;
    if (count == 0) return 0;
    std::memcpy(out, cursor->data + cursor->position, count);
    cursor->position += count;
    return count;
}

bool rar_seek(rar_cursort* cursor, int64_t offset, bool relative) {
    int64_t base = relative ? static_cast<int64_t>(cursor->position) : 0;
    // Comparing against the limits before adding avoids overflow for extreme offsets. At position
    // 40 of 100 bytes, a relative offset may run from -40 to 60, and 60 leaves the cursor at the
    // very end.
    if (offset < -base || offset > static_cast<int64_t>(cursor->size) - base) return false;
    cursor->position = static_cast<size_t>(base + offset);
    return true;
}

size_t rar_tell(const rar_cursort* cursor) {
    return cursor->position;
}

const char* rar_statusText(rar_status status) {
    switch (status) {
    case RAR_OK:
        return "ok";
    case RAR_NOT_FOUND:
        return "no such member";
    case RAR_NOT_AN_ARCHIVE:
        return "not a RAR 1.5-2.0 archive";
    case RAR_UNSUPPORTED_VERSION:
        return "unpack version outside 1.3-2.0";
    case RAR_UNSUPPORTED_METHOD:
        return "compressed with the RAR 1.5 algorithm, which is not supported";
    case RAR_ENCRYPTED:
        return "encrypted member";
    case RAR_SPLIT:
        return "member continues in another volume";
    case RAR_TOO_LARGE:
        return "member larger than the destination";
    case RAR_CORRUPT:
        return "damaged compressed data";
    case RAR_CRC_MISMATCH:
        return "CRC32 mismatch";
    }
    return "unknown status"; // not a rar_status value: a caller's mistake, never a file's
}

namespace {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened before shifting, so a top byte of 0x80 or more does not land in the sign
// bit of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// start is the offset of the first header byte in the image; headSize counts the whole header,
// including the 7 common bytes.
struct blockt {
    size_t start;
    uint8_t type;
    uint16_t flags;
    uint16_t headSize;
};

// Reads the 7 common header bytes at the cursor; false when they do not fit.
bool readBlock(rar_cursort* cursor, blockt* block) {
    uint8_t head[7];
    block->start = rar_tell(cursor);
    if (rar_read(cursor, head, 7) != 7) return false;
    block->type = head[2];
    block->flags = le16(head + 3);
    block->headSize = le16(head + 5);
    // A size below 7 would not even cover the bytes just read. Refusing it also ensures that a
    // walk moves forward with each block.
    return block->headSize >= 7;
}

} // namespace

rar_status rar_open(rar_archivet* archive, const uint8_t* data, size_t size) {
    *archive = {{data, size, 0}, 0, false};
    uint8_t marker[7];
    if (rar_read(&archive->cursor, marker, 7) != 7 || std::memcmp(marker, RAR_MARKER, 7) != 0)
        return RAR_NOT_AN_ARCHIVE;
    // The next position is counted from main.start, as the cursor is already 7 bytes into the
    // header. A marker of 7 bytes and a 13-byte main header leave it at 20.
    blockt main;
    if (!readBlock(&archive->cursor, &main) || main.type != RAR_BLOCK_MAIN ||
        main.headSize < RAR_MAIN_HEADER_SIZE)
        return RAR_NOT_AN_ARCHIVE;
    // The reserved fields and any embedded archive comment are skipped with the header.
    if (!rar_seek(&archive->cursor, static_cast<int64_t>(main.start + main.headSize), false))
        return RAR_NOT_AN_ARCHIVE;
    archive->mainFlags = main.flags;
    return RAR_OK;
}

// When this returns false, archive->damaged tells a broken walk from a finished one, and member
// may be partly overwritten.
bool rar_nextMember(rar_archivet* archive, rar_membert* member) {
    rar_cursort* cursor = &archive->cursor;
    for (;;) {
        // Ending exactly on a block boundary is a normal end; 1 to 6 leftover bytes fail in
        // readBlock and count as damage.
        if (rar_tell(cursor) == cursor->size) return false;
        blockt block;
        if (!readBlock(cursor, &block)) {
            archive->damaged = true;
            return false;
        }
        uint64_t headerEnd = block.start + uint64_t{block.headSize};
        // Must come before the header is read through h, which has no bounds check of its own.
        if (headerEnd > cursor->size) {
            archive->damaged = true;
            return false;
        }
        if (block.type == RAR_BLOCK_END) return false;
        const uint8_t* h = cursor->data + block.start;
        if (block.type != RAR_BLOCK_FILE) {
            uint64_t addSize = 0;
            // Such a block has data after its header, with the size in the 4 bytes at offset 7, so
            // the header needs at least 11 bytes.
            if (block.flags & RAR_LONG_BLOCK) {
                if (block.headSize < 11) {
                    archive->damaged = true;
                    return false;
                }
                addSize = le32(h + 7);
            }
            if (headerEnd + addSize > cursor->size) {
                archive->damaged = true;
                return false;
            }
            rar_seek(cursor, static_cast<int64_t>(headerEnd + addSize), false);
            continue;
        }

        // Large files carry 8 more bytes, the upper halves of both sizes, between the fixed fields
        // and the name. For a header too short to hold a name length, nameSize stays 0 and the
        // test below fails on fixed alone.
        size_t fixed = RAR_FILE_HEADER_SIZE + ((block.flags & RAR_FILE_LARGE) ? 8 : 0);
        uint16_t nameSize = block.headSize >= RAR_FILE_HEADER_SIZE ? le16(h + 26) : 0;
        if (block.headSize < fixed + nameSize) {
            archive->damaged = true;
            return false;
        }
        member->flags = block.flags;
        member->packedSize = le32(h + 7);
        member->unpackedSize = le32(h + 11);
        member->hostOs = h[15];
        member->crc = le32(h + 16);
        member->fileTime = le32(h + 20);
        member->unpackVersion = h[24];
        member->method = h[25];
        member->attributes = le32(h + 28);
        if (block.flags & RAR_FILE_LARGE) {
            // A low half of 0 and a high half of 1 make 4 GiB.
            member->packedSize |= uint64_t{le32(h + 32)} << 32;
            member->unpackedSize |= uint64_t{le32(h + 36)} << 32;
        }
        const char* name = reinterpret_cast<const char*>(h + fixed);
        member->name.assign(name, strnlen(name, nameSize));
        member->dataOffset = static_cast<size_t>(headerEnd);
        // Written as a subtraction because headerEnd plus a 64-bit packed size could wrap;
        // headerEnd is already known to lie within the image.
        if (member->packedSize > cursor->size - headerEnd) {
            archive->damaged = true;
            return false;
        }
        // Leaves the cursor on the following block, so the next call carries on from there.
        rar_seek(cursor, static_cast<int64_t>(headerEnd + member->packedSize), false);
        return true;
    }
}

namespace {

struct outputt {
    uint8_t* destination; // null: discard
    uint64_t written;
    uint32_t crc;
};

// Tests no bound itself: rar_extract compares the member's unpacked size with the capacity before
// passing a destination. Discarded output is still counted.
void writeOutput(void* context, const uint8_t* bytes, size_t count) {
    auto* out = static_cast<outputt*>(context);
    if (out->destination) std::memcpy(out->destination + out->written, bytes, count);
    out->crc = static_cast<uint32_t>(crc32(out->crc, bytes, static_cast<uInt>(count)));
    out->written += count;
}

// continues: the member carries on the state of the member decoded just before it.
rar_status decodeMember(const uint8_t* data, const rar_membert& member, bool continues, rar_unpack20t* state,
                        outputt* out) {
    rar_unpackresult result = rar_unpack20(state, data + member.dataOffset, member.packedSize,
                                           member.unpackedSize, continues, rar_sinkt{writeOutput, out});
    return result == RAR_UNPACK_OK ? RAR_OK : RAR_CORRUPT;
}

// The order decides which status is reported when several apply. A version 15 member passes if it
// is stored and gives RAR_UNSUPPORTED_METHOD if it is compressed.
rar_status checkExtractable(const rar_membert& member) {
    if (member.unpackVersion < RAR_MIN_VERSION || member.unpackVersion > RAR_MAX_VERSION)
        return RAR_UNSUPPORTED_VERSION;
    if (member.flags & RAR_FILE_ENCRYPTED) return RAR_ENCRYPTED;
    if (member.flags & (RAR_FILE_SPLIT_BEFORE | RAR_FILE_SPLIT_AFTER)) return RAR_SPLIT;
    if (member.method != RAR_METHOD_STORE && member.unpackVersion < 20) return RAR_UNSUPPORTED_METHOD;
    return RAR_OK;
}

} // namespace

rar_status rar_extract(const uint8_t* data, size_t size, rar_matcht match, const void* context,
                       rar_unpack20t* state, rar_extractiont* extraction) {
    // Cleared first, so that each failing return leaves it at 0.
    extraction->count = 0;
    rar_archivet archive;
    rar_status status = rar_open(&archive, data, size);
    if (status != RAR_OK) return status;
    bool solidArchive = (archive.mainFlags & RAR_MAIN_SOLID) != 0;
    // Compressed members since the last one that starts a fresh decoder state.
    std::vector<rar_membert> chain;
    // An alias of the result, so headers that do not match pass through it as well.
    rar_membert& member = extraction->member;
    while (rar_nextMember(&archive, &member)) {
        if (rar_isDirectory(member)) continue;
        if (!match(member.name.c_str(), context)) {
            if (solidArchive && member.method != RAR_METHOD_STORE) {
                // A member without the solid flag needs nothing before it. With A fresh, B solid,
                // C fresh and D solid, looking for D leaves only C in the chain. Stored members
                // are left out because they never go through the decoder.
                if (!(member.flags & RAR_FILE_SOLID)) chain.clear();
                chain.push_back(member);
            }
            continue;
        }
        if ((status = checkExtractable(member)) != RAR_OK) return status;
        if (member.unpackedSize > extraction->capacity) return RAR_TOO_LARGE;
        outputt out{extraction->destination, 0, 0};
        if (member.method == RAR_METHOD_STORE) {
            // rar_nextMember has checked that packedSize bytes lie in the image, so with this test
            // the copy cannot read past them.
            if (member.packedSize < member.unpackedSize) return RAR_CORRUPT;
            writeOutput(&out, data + member.dataOffset, static_cast<size_t>(member.unpackedSize));
        } else {
            // The state left by an earlier extraction is never trusted: the first member decoded here
            // starts afresh, and a member continues only a chain decoded in this call.
            bool continues = solidArchive && (member.flags & RAR_FILE_SOLID) && !chain.empty();
            if (continues) {
                for (size_t i = 0; i < chain.size(); ++i) {
                    // Trouble in an earlier member is reported as RAR_CORRUPT, whatever its own
                    // status, since the wanted member then cannot be decoded.
                    if (checkExtractable(chain[i]) != RAR_OK) return RAR_CORRUPT;
                    outputt discard{nullptr, 0, 0};
                    // Only the first of the chain starts with fresh state; the rest must follow in
                    // archive order.
                    if (decodeMember(data, chain[i], i > 0, state, &discard) != RAR_OK) return RAR_CORRUPT;
                }
            }
            if ((status = decodeMember(data, member, continues, state, &out)) != RAR_OK) return status;
        }
        // On a mismatch the destination has already been written, but count still says 0.
        if (out.written != member.unpackedSize || out.crc != member.crc) return RAR_CRC_MISMATCH;
        extraction->count = out.written;
        return RAR_OK;
    }
    return RAR_NOT_FOUND;
}
