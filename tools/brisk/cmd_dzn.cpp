// brisk dzn build SOURCE -o OUT.dzn [--tempo BPM[/BEATS]] | brisk dzn info FILE [--frames [--tempo T]]
#include "tools/brisk/command.h"
#include "tools/dzn/dzn.h"

#include <cstdio>

// The --tempo option as a tempo; a malformed one is a bad command line.
static dzn_tempo tempoOption(const std::string& text) {
    // Turned into a usage error here because a dzn_error means a fault in the source or file,
    // which gives status 1, while a bad command line gives 2.
    try {
        return dzn_parseTempo(text);
    } catch (const dzn_error& error) {
        throw brisk_usage_error{std::string("--tempo: ") + error.what()};
    }
}

static std::string describe(const dzn_tempo& t) {
    return dzn_decimalText(t.bpm()) + " bpm, " + std::to_string(t.beatsPerBar) + " beats to the bar";
}

static int dznBuild(brisk_args& args) {
    std::string out = brisk_takeOption(args, "-o");
    dzn_options options;
    // Takes one --pictures at a time until none is left, which is what lets the option be
    // repeated. An empty folder name ends the loop too.
    while (true) {
        std::string folder = brisk_takeOption(args, "--pictures");
        if (folder.empty()) break;
        options.pictureFolders.push_back(folder);
    }
    std::string music = brisk_takeOption(args, "--tempo");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"build needs SOURCE and -o OUT.dzn"};
    // The tempo parser also serves info, where 112.5/4@5 is valid, so the start bar has to be
    // refused here before parsing.
    if (music.find('@') != std::string::npos)
        throw brisk_usage_error{"build --tempo is BPM[/BEATS]: each source says its own start bar"};
    dzn_tempo musicTempo = music.empty() ? dzn_tempo{} : tempoOption(music);
    brisk_readInput(args[0], DZN_MAX_SOURCE); // names a missing source or a folder before anything else
    brisk_checkOutput(out, args[0]);
    brisk_progress progress("compiling " + args[0]);
    // Holds progress by reference, so progress must stay alive for as long as options may be used
    // to compile.
    options.progress = [&](uint64_t done, uint64_t total) { progress.update(done, total); };
    std::vector<uint8_t> file;
    // Compiling, comparing tempos and checking the result all report by dzn_error, so one handler
    // covers them. OUT is written only after this block, and a failure in it leaves OUT as it was.
    try {
        dzn_design design = dzn_compileFile(args[0], options);
        // Null when the source names no tempo, and then --tempo has nothing to contradict.
        // Otherwise both parts must agree: a source at 120/4 is refused against --tempo 120/3.
        const dzn_tempo* said = design.tempo ? &*design.tempo : nullptr;
        if (!music.empty() && said &&
            (said->bpm() != musicTempo.bpm() || said->beatsPerBar != musicTempo.beatsPerBar))
            throw dzn_error(args[0] + ": tempo: says " + describe(*said) + "; the music (--tempo) has " +
                            describe(musicTempo));
        file = dzn_write(design);
        // Checks the bytes still in memory; out serves only as the name here, as nothing has been
        // written to it yet.
        dzn_checkWritten(out, file);
    } catch (const dzn_error& error) {
        // Ends the progress display first, so that the message does not land in the middle of it.
        progress.finish();
        std::fprintf(stderr, "brisk dzn: %s\n", error.what());
        return 1;
    }
    progress.finish();
    brisk_writeOutput(out, file);
    return 0;
}

static int dznInfo(brisk_args& args) {
    bool frames = brisk_takeFlag(args, "--frames");
    std::string tempoText = brisk_takeOption(args, "--tempo");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"info needs one FILE"};
    // Refused rather than ignored, since without --frames no beats are printed for the tempo to
    // apply to.
    if (!tempoText.empty() && !frames) throw brisk_usage_error{"--tempo goes with --frames"};
    dzn_tempo tempo = tempoText.empty() ? dzn_tempo{} : tempoOption(tempoText);
    std::vector<uint8_t> file = brisk_readInput(args[0], DZN_MAX_FILE);
    // A null tempo tells dzn_info that none was given, which a default dzn_tempo could not show.
    // The pointer is to a local and holds only during this call.
    return dzn_info(args[0], file, frames, stdout, stderr, tempoText.empty() ? nullptr : &tempo);
}

static int dzn(const brisk_args& arguments) {
    // Copied because the handlers remove what they read; with the verb erased, each one sees just
    // its own arguments.
    brisk_args args = arguments;
    if (args.empty()) throw brisk_usage_error{"needs build or info"};
    std::string verb = args[0];
    args.erase(args.begin());
    if (verb == "build") return dznBuild(args);
    if (verb == "info") return dznInfo(args);
    throw brisk_usage_error{"unknown verb '" + verb + "'"};
}

BRISK_COMMAND(
    "dzn",
    "build SOURCE.json -o OUT.dzn [--pictures DIR]... [--tempo BPM[/BEATS]] | "
    "info FILE.dzn [--frames [--tempo BPM[/BEATS[@BAR]]]]",
    "compile an animation source into a DZN file, or validate a DZN file and print its structure", dzn,
    "build   compiles SOURCE.json (docs/dzn-source.md) into OUT.dzn; OUT may not be the source.\n"
    "        Nothing is written unless the player's own reader accepts the result.\n"
    "  --pictures DIR  where to look for a picture that is not found relative to the source:\n"
    "                  DIR/<path as written>, then DIR/<file name>; may be given more than once\n"
    "  --tempo BPM[/BEATS]  the music's tempo (BEATS to the bar, 4 when left out): a source that\n"
    "                  says a \"tempo\" must say this one\n"
    "info    checks FILE.dzn with the player's reader and prints its bitmaps, shapes and timelines\n"
    "  --frames        also every command of every frame\n"
    "  --tempo BPM[/BEATS[@BAR]]  with --frames: each frame's BAR:BEAT, frame 0 at the start of BAR\n"
    "                  (1 when left out), such as --tempo 112.5/4@5\n"
    "Exit status: 0 done, 1 a fault in the source or file (named in the message), 2 a bad command line.");
