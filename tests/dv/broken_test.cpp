// Broken clips: every malformed file is refused with a message naming it, every frame that gets
// past the checks is decoded or left out, never a fault (the sanitizer build runs these too).
#include "clips.h"

#include <functional>

namespace {

using Broken = ClipTest;

// Encoded once, on first use, and shared by the tests below, so each takes a copy before it
// damages anything.
const std::vector<uint8_t>& goodClip() {
    static const std::vector<uint8_t> file = numberedClip(32, 16, 6);
    return file;
}

// Plays every frame, and a lap more through getNextFrame.
void play(dvt* clip) {
    // The decoder must be begun before a frame is asked for. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(interfaces.dv->decBegin(clip, &clip->image), 0);
    // The results go unchecked, since a damaged frame may be refused and the next one must still
    // be tried.
    for (int i = 0; i < clip->frameCount; ++i) interfaces.dv->decDecode(clip, i, &clip->image);
    // One call more than there are frames makes the cursor wrap wherever it stood.
    for (int i = 0; i < clip->frameCount + 1; ++i) interfaces.dv->getNextFrame(clip, &clip->image);
    interfaces.dv->decEnd(clip);
}

TEST_F(Broken, MalformedClipsAreRefusedNamingTheFault) {
    using edit = std::function<void(std::vector<uint8_t>&)>;
    // The header words edited here sit at byte 8 (width), 12 (height), 20 (frame count) and 24
    // (distance from header to table, so -8 puts the table at 56 - 8 = 48). Table entries are 8
    // bytes and start with the frame's size. A count of 0x10000000 asks for a table of 2^31 bytes,
    // one more than a signed 32-bit number holds.
    const struct {
        const char* what;
        edit change;
        const char* message;
    } cases[] = {
        {"wrong magic", [](auto& f) { f[3] = '?'; }, "DV error: t.dv not a DV file!"},
        {"three bytes", [](auto& f) { f.resize(3); }, "not a DV file"},
        {"header cut", [](auto& f) { f.resize(40); }, "header is cut short (40 of 56 bytes)"},
        {"odd width", [](auto& f) { writeWord(f, 8, 48); }, "sides 48 x 16 are not powers of two"},
        {"odd height", [](auto& f) { writeWord(f, 12, 3); }, "sides 32 x 3 are not powers"},
        {"too wide", [](auto& f) { writeWord(f, 8, 2048); }, "sides 2048 x 16"},
        {"no width", [](auto& f) { writeWord(f, 8, 0); }, "sides 0 x 16"},
        {"negative height", [](auto& f) { writeWord(f, 12, -16); }, "sides 32 x -16"},
        {"zero frames", [](auto& f) { writeWord(f, 20, 0); }, "t.dv: 0 frames"},
        {"negative frames", [](auto& f) { writeWord(f, 20, -2); }, "-2 frames"},
        {"table cut", [](auto& f) { f.resize(DV_HEADER_SIZE + 20); },
         "the frame table (6 frames at byte 56) runs past"},
        {"huge count", [](auto& f) { writeWord(f, 20, 0x10000000); }, "runs past the end of the file"},
        {"table before the file", [](auto& f) { writeWord(f, 24, -8); },
         "the frame table (6 frames at byte 48)"},
        {"table past the end", [](auto& f) { writeWord(f, 24, 0x7FFFFFF0); }, "the frame table"},
        {"frame past the end", [](auto& f) { writeWord(f, DV_HEADER_SIZE + 8 * 4, 100000); },
         "frame 4 (100000 bytes at byte"},
        {"negative frame size", [](auto& f) { writeWord(f, DV_HEADER_SIZE + 8 * 2, -1); },
         "frame 2 (-1 bytes"},
        {"last frame cut", [](auto& f) { f.pop_back(); }, "frame 5 ("},
        {"garbage frame 0",
         [](auto& f) {
             // Neighbouring bytes differ by 131 modulo 256, so two zeros never meet and no 00 00
             // 01 start code arises inside the frame.
             for (size_t k = frameOffset(f, 0); k < frameOffset(f, 1); ++k) f[k] = uint8_t(k * 131 + 7);
         },
         "the decoder rejects the stream (frame 0 gives no 32 x 16 picture)"},
        {"empty frame 0", [](auto& f) { writeWord(f, DV_HEADER_SIZE, 0); }, "the decoder rejects the stream"},
        {"stream header for other sides", [](auto& f) { writeWord(f, 8, 64); },
         "frame 0 gives no 64 x 16 picture"},
        {"a B-frame",
         [](auto& f) {
             // Finds the picture's start code, 00 00 01 B6; the top two bits of the byte after it
             // are the coding type. Frame 2 must contain that code, as the scan has no other end.
             size_t at = frameOffset(f, 2);
             while (!(f[at] == 0 && f[at + 1] == 0 && f[at + 2] == 1 && f[at + 3] == 0xB6)) ++at;
             // Sets the two type bits to binary 10 and keeps the other six: 0x56 would become
             // 0x96.
             f[at + 4] = uint8_t((f[at + 4] & 0x3F) | 0x80); // coding type 2
         },
         "frame 2 is a B-frame"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = goodClip();
        c.change(file);
        std::string message;
        EXPECT_EQ(read(file, &message), nullptr) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // A search with rfind from position 0 can match only at the start, so the message has to
        // begin with this prefix.
        EXPECT_EQ(message.rfind("DV error: t.dv", 0), 0u) << c.what << ": " << message;
    }
}

// Garbage in frame 0 gets a clip refused, but these clips must load. Frame positions are sums of
// the sizes before them, so emptying frame 4 makes frame 5 start at frame 4's old bytes.
TEST_F(Broken, DamageAfterTheStreamHeaderIsPlayedThrough) {
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"garbage frame 3",
         [](auto& f) {
             for (size_t k = frameOffset(f, 3); k < frameOffset(f, 4); ++k) f[k] = uint8_t(k * 29);
         }},
        {"empty frame 4", [](auto& f) { writeWord(f, DV_HEADER_SIZE + 8 * 4, 0); }},
        {"frame 1 holds frame 0 again",
         [](auto& f) {
             // The offsets are read before anything moves, because frameOffset sums the sizes in
             // the table. Changing frame 1's size at the end is enough to move the frames behind
             // it.
             size_t a = frameOffset(f, 0), b = frameOffset(f, 1), c = frameOffset(f, 2);
             std::vector<uint8_t> first(f.begin() + long(a), f.begin() + long(b));
             f.erase(f.begin() + long(b), f.begin() + long(c));
             f.insert(f.begin() + long(b), first.begin(), first.end());
             writeWord(f, DV_HEADER_SIZE + 8, int32_t(first.size()));
         }},
        {"trailing bytes", [](auto& f) { f.resize(f.size() + 100, 0xFF); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = goodClip();
        c.change(file);
        std::string message;
        dvt* clip = read(file, &message);
        ASSERT_NE(clip, nullptr) << c.what << ": " << message;
        play(clip);
    }
}

// Random damage anywhere, from a fixed seed: refused with a message, or played without a fault.
TEST_F(Broken, MutatedClipsAreRefusedOrPlayed) {
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    int refused = 0, played = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file = goodClip();
        for (uint32_t m = 0, count = 1 + next(4); m < count; ++m) {
            // Half of the damage goes to the header and the table, where every byte is a field.
            uint32_t region = next(2) ? uint32_t(DV_HEADER_SIZE + 8 * 6) : uint32_t(file.size());
            switch (next(4)) {
            case 0:
                file[next(region)] = uint8_t(next(256));
                break;
            case 1:
                file[next(region)] ^= uint8_t(1u << next(8));
                break;
            case 2:
                // The four bytes stay inside the region: with 104 bytes the word begins at 100 at
                // the latest.
                writeWord(file, next(region - 3), int32_t(next(0xFFFFFFFFu) - 0x7FFFFFFF));
                break;
            default:
                file.resize(1 + next(uint32_t(file.size())));
                break;
            }
            // A file cut below header and table, 56 + 48 = 104 bytes, takes no further damage,
            // since the smaller region would reach past its end. This break leaves the loop over
            // the edits, not the switch.
            if (file.size() < DV_HEADER_SIZE + 8 * 6) break;
        }
        std::string message;
        dvt* clip = read(file, &message);
        if (!clip) {
            EXPECT_EQ(message.rfind("DV error: t.dv", 0), 0u) << "round " << round << ": " << message;
            ++refused;
        } else {
            play(clip);
            ++played;
        }
    }
    // Both outcomes must occur, or one of the two paths went untested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
}

} // namespace
