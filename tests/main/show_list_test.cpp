// The show list as the player reads it from its archive: the order and music it gives, and the fault
// it reports for each way a hand-written list goes wrong.
#include "core/file.h"
#include "main/showlist.h"
#include "tools/rarwrite/rarwrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An archive of a few scenes and a track, plus show.json holding list (none when absent).
void useData(const std::string* list) {
    // The scenes and tracks hold three arbitrary bytes each: the tests depend on which names
    // exist, not on what the members contain.
    std::vector<rarwrite_filet> files;
    for (const char* name : {"intro.dzn", "tunnel.dzn", "sub\\end.dzn", "track.ogg", "1.ogg"})
        files.push_back({std::string("data\\") + name, {1, 2, 3}, 0x5a210000});
    // A null list leaves show.json out altogether, while an empty string stores it with zero
    // bytes. The reader treats these differently: the first selects the built-in show, the second
    // is a fault.
    if (list)
        files.push_back({"data\\show.json", std::vector<uint8_t>(list->begin(), list->end()), 0x5a210000});
    std::vector<uint8_t> archive = rarwrite_archive(files, {});
    // The vector's storage ends with this function, but main_readShow reads the archive after it
    // returns, so the bytes go into a malloc block that outlives the call.
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
}

// Joins the scene names with single spaces, so that one string comparison checks count, order and
// spelling together.
std::string scenesOf(const main_showt& show) {
    std::string names;
    for (int k = 0; k < show.count; ++k) names += (k ? " " : "") + std::string(show.scenes[k]);
    return names;
}

// Repeats one existing scene n times, since a list may name a scene more than once. For n = 2 the
// result is {"scenes": ["intro.dzn", "intro.dzn"]}.
std::string manyScenes(int n) {
    std::string list = "{\"scenes\": [";
    for (int k = 0; k < n; ++k) list += k ? ", \"intro.dzn\"" : "\"intro.dzn\"";
    return list + "]}";
}

// The archive holds none of these fourteen scenes, yet the call succeeds: the built-in list is not
// checked against the members, unlike names from show.json.
TEST(ShowList, WithoutAListThePresentationsOwnShowPlays) {
    useData(nullptr);
    main_showt show;
    char error[MAIN_ERROR_SIZE];
    ASSERT_EQ(main_readShow(&show, error), 1);
    EXPECT_EQ(scenesOf(show), "scene1.dzn scene2.dzn scene3.dzn scene4.dzn scene5.dzn scene6.dzn scene7.dzn "
                              "scene8.dzn scene9.dzn scene10x1.dzn scene10x2.dzn scene10x3.dzn scene10x4.dzn "
                              "scene11.dzn");
    EXPECT_STREQ(show.music, "1.ogg");
}

TEST(ShowList, GoodListsGiveTheirOrderAndMusic) {
    // An empty scenes field means that only the count is compared, as for the list of
    // MAIN_SCENES_MAX names, the longest accepted. The third case puts a byte order mark, CR LF
    // and tabs around the tokens; its names come back as the list spells them, except that the
    // escape \/ becomes a plain slash.
    struct caset {
        std::string list, scenes, music;
    } cases[] = {
        {R"({"scenes": ["intro.dzn", "tunnel.dzn"], "music": "track.ogg"})", "intro.dzn tunnel.dzn",
         "track.ogg"},
        {R"({"music":"track.ogg","scenes":["tunnel.dzn","intro.dzn","tunnel.dzn"]})",
         "tunnel.dzn intro.dzn tunnel.dzn", "track.ogg"},
        // Without "music" the track is 1.ogg; names match as the engine's lookup does.
        {"\xEF\xBB\xBF\r\n{\n\t\"scenes\" : [ \"INTRO.DZN\" , \"sub/end.dzn\", \"sub\\/end.dzn\" ]\n}\n",
         "INTRO.DZN sub/end.dzn sub/end.dzn", "1.ogg"},
        {manyScenes(MAIN_SCENES_MAX), "", "1.ogg"},
    };
    for (const caset& c : cases) {
        useData(&c.list);
        main_showt show;
        char error[MAIN_ERROR_SIZE] = "";
        // Stops at a failed read, because the checks below would otherwise look at a show that was
        // not filled in.
        ASSERT_EQ(main_readShow(&show, error), 1) << c.list << "\n" << error;
        if (c.scenes.empty()) {
            EXPECT_EQ(show.count, MAIN_SCENES_MAX);
        } else {
            EXPECT_EQ(scenesOf(show), c.scenes) << c.list;
        }
        EXPECT_STREQ(show.music, c.music.c_str()) << c.list;
    }
}

TEST(ShowList, EveryFaultIsNamedWithWhereItIs) {
    // Lines and columns count from 1, and an unfinished list is reported just past its end. The
    // 65th scene starts at column 845: 12 characters open the list, the first name takes 11 and
    // the next 63 take 13 each, 842 in all, then a comma and a space. The overlong name is
    // reported at its 59th character, 14 + 58 = 72. The size limit counts trailing blanks too: 25
    // + 65536 = 65561.
    struct caset {
        std::string list, error;
    } cases[] = {
        {"", "show.json: not JSON: the file is empty (line 1, column 1)"},
        {"  \n ", "show.json: not JSON: the file is empty (line 2, column 2)"},
        {"scenes: [intro.dzn]", "show.json: not JSON: expected '{' (line 1, column 1)"},
        {"[\"intro.dzn\"]", "show.json: not JSON: expected '{' (line 1, column 1)"},
        {"{scenes: []}", "show.json: not JSON: a key must be in double quotes (line 1, column 2)"},
        {"{\"scenes\" [\"intro.dzn\"]}", "show.json: not JSON: expected ':' after a key (line 1, column 11)"},
        {"{\"scenes\": [\"intro.dzn\"",
         "show.json: not JSON: expected ',' or ']' after a scene (line 1, column 24)"},
        {"{\"scenes\": [\"intro.dzn\"]", "show.json: not JSON: expected ',' or '}' (line 1, column 25)"},
        {"{\"scenes\": [\"intro.dzn\"],}",
         "show.json: not JSON: a key must be in double quotes (line 1, column 26)"},
        {"{\"scenes\": [\"intro.dzn]}",
         "show.json: not JSON: a name in quotes is not closed (line 1, column 25)"},
        {"{\"scenes\": [\"intro\n.dzn\"]}",
         "show.json: not JSON: a control character inside a name (line 1, column 19)"},
        {"{\"scenes\": [\"intro.dzn\"]}\n{}",
         "show.json: not JSON: text after the closing '}' (line 2, column 1)"},
        {"{}",
         "show.json: no scenes: the list needs \"scenes\": [...] with 1 to 64 names (line 1, column 3)"},
        {R"({"music": "track.ogg"})",
         "show.json: no scenes: the list needs \"scenes\": [...] with 1 to 64 names"},
        {R"({"scenes": []})", "show.json: no scenes: the list needs 1 to 64 names (line 1, column 14)"},
        {R"({"scenes": "intro.dzn"})",
         "show.json: \"scenes\" must be a list: [\"intro.dzn\", ...] (line 1, column 12)"},
        {R"({"scenes": [1, 2]})", "show.json: each scene must be in double quotes (line 1, column 13)"},
        {R"({"scenes": ["intro.dzn"], "music": null})", "show.json: \"music\" must be in double quotes"},
        {manyScenes(MAIN_SCENES_MAX + 1), "show.json: too many scenes: at most 64 (line 1, column 845)"},
        {R"({"scenes": ["intro.dzn"], "title": "x"})",
         "show.json: unknown key \"title\" (the keys are \"scenes\" and \"music\") (line 1, column 34)"},
        {R"({"Scenes": ["intro.dzn"]})", "show.json: unknown key \"Scenes\""},
        {R"({"scenes": ["intro.dzn"], "scenes": ["tunnel.dzn"]})", "show.json: \"scenes\" is given twice"},
        {R"({"scenes": ["intro\u0041.dzn"]})",
         "show.json: a file name takes no escape but \\\" \\\\ and \\/"},
        {"{\"scenes\": [\"" + std::string(FILE_NAME_MAX + 1, 'a') + "\"]}",
         "show.json: a name is longer than 58 characters (line 1, column 72)"},
        {R"({"scenes": ["intro.dzn", "outro.dzn"]})", "show.json: scene 2, \"outro.dzn\": no such member"},
        {R"({"scenes": ["sub"]})", "show.json: scene 1, \"sub\": no such member"},
        {R"({"scenes": [""]})", "show.json: scene 1, \"\": no such member"},
        {R"({"scenes": ["intro.dzn"], "music": "track.mp3"})",
         "show.json: music \"track.mp3\": no such member"},
        {"{\"scenes\": [\"intro.dzn\"]}" + std::string(MAIN_SHOW_MAX_BYTES, ' '),
         "show.json: 65561 bytes; a show list has at most 65536"},
    };
    for (const caset& c : cases) {
        // The address is never null, so even the case with an empty list stores a show.json.
        useData(&c.list);
        main_showt show;
        char error[MAIN_ERROR_SIZE] = "";
        // One list is over 65,000 bytes long, so a failure prints just its first 100 characters;
        // substr accepts shorter lists as they are.
        EXPECT_EQ(main_readShow(&show, error), 0) << c.list.substr(0, 100);
        // Compares only as much of the message as the case spells out, so a case may leave off the
        // closing line and column. A message shorter than expected still fails, because substr
        // then returns it whole.
        EXPECT_EQ(std::string(error).substr(0, c.error.size()), c.error) << c.list.substr(0, 100);
    }
}

} // namespace
