/*
 * Turns the argument list into one CommandLine value: the settings for a run, a request for help
 * or the version, or a usage error. A Parser walks the arguments from left to right, looks each
 * option up in a single table, and has apply and its two helpers convert the value and store it.
 * The first bad argument, and equally the first help or version option, ends the walk at once.
 * Rules that tie options to each other are checked only after the walk, so the order in which
 * options are given does not matter to them.
 */
#include "CommandLine.h"

#include "SourceFiles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace framesmith::cli {

// Written by hand, apart from optionSpecs and the limits below, so a new option or a changed limit
// has to be entered here as well. The extern declaration in the header is what makes this const
// array visible to other sources.
const char usageText[] =
    "Usage: framesmith-split [OPTION]... FILE...\n"
    "Writes every frame of each FILE (an animated GIF, WebP, PNG or AVIF, or a video: MP4, MOV,\n"
    "WebM, MKV) as DIR/Split-NAME/K.png, NAME the file's name and K the frame's index from 0.\n"
    "Existing files of those names are replaced. A FILE of - reads the animation from standard\n"
    "input, named stdin (Split-stdin); a file named - is ./-.\n"
    "\n"
    "  -o, --output=DIR      output folder, created if missing (default: the current folder)\n"
    "  -j, --jobs=N          worker threads, 1 to 256 (default: the CPUs it may use)\n"
    "  -q, --quiet           no progress line\n"
    "      --frames=LIST     only these frames, by index from 0, e.g. 0-9,20,30-\n"
    "      --fps=RATE        the frame shown at 0, 1/RATE, 2/RATE ... seconds into the animation\n"
    "                        (the last one starting then or before), e.g. 10, 29.97 or 30000/1001;\n"
    "                        a frame shown at several of those times is written once\n"
    "      --start=TIME      only frames starting at TIME or later, or with --fps, from TIME on;\n"
    "                        TIME in seconds (1.5) or as MM:SS.mmm or HH:MM:SS.mmm\n"
    "      --end=TIME        only frames starting before TIME, or with --fps, up to TIME\n"
    "                        (times run on the played clock: an animated image's delays of 10 ms\n"
    "                        or less play as 100 ms, as in browsers, a video's as stored; --frames,\n"
    "                        --fps, --start and --end together write the frames all of them choose)\n"
    "      --unique          skip a frame that looks the same as the frame written before it\n"
    "      --name=PATTERN    frame file names: {n} the index, {n:04} padded to 4 digits,\n"
    "                        {name} the file's name without extension (default: {n}.png)\n"
    "      --timing          also write frames.json and frames.ffconcat beside the frames\n"
    "      --sheet           write the frames as one sprite sheet, sheet.png, described in\n"
    "                        sheet.json (TexturePacker's JSON array, read by Phaser and PixiJS);\n"
    "                        past 8192 pixels a side, pages sheet-0.png, sheet-0.json, ...\n"
    "      --columns=N       with --sheet: frames a row (default: the most square sheet)\n"
    "      --padding=PX      with --sheet: transparent pixels between frames (default: 0)\n"
    "      --trim            with --sheet: cut each frame to its non-transparent box and store\n"
    "                        identical boxes once\n"
    "      --info            describe each FILE's frames instead of writing anything; with\n"
    "                        --frames, --fps, --start or --end, the chosen ones and their starts;\n"
    "                        with --sheet, also the sheet's pages\n"
    "      --json            with --info: one JSON document for all the files\n"
    "      --memory=SIZE     memory for canvases, decoders and frames in flight, e.g. 512M or 2G\n"
    "                        (default: half the physical memory, or of ulimit -v if lower)\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "\n"
    "Exit status: 0 when every file was split whole, 1 when any file failed or was damaged (cut\n"
    "off or bad data partway: the frames before the damage are still written), 2 for a wrong\n"
    "command line.\n";

namespace {

// Bounds a value given with -j and appears in its error message.
constexpr int maxWorkers = 256;
// A page is at most 8192 pixels a side, so neither more columns nor wider padding could fit.
constexpr int maxSheetColumns = 8192;
constexpr int maxSheetPadding = 1024;

// The order of the enumerators carries no meaning. A new one needs a row in optionSpecs to be
// recognised and a case in apply to have an effect.
enum class OptionId {
    Output,
    Jobs,
    Quiet,
    Frames,
    Unique,
    Name,
    Timing,
    Info,
    Json,
    Memory,
    Help,
    Version,
    Sheet,
    Columns,
    Padding,
    Trim,
    Fps,
    Start,
    End
};

// One row of the option table: how an option is spelled and whether a value belongs to it. What
// the value may be is left to apply.
struct OptionSpec {
    OptionId id;
    char shortName; // '\0': long form only
    const char* longName;
    // When true, the following argument is consumed if no value is attached, even if it looks like
    // an option: "-o -q" names the output folder "-q".
    bool takesValue;
};

// The searches below return the first matching row, so each long name and each short letter must
// appear once. The array's size is deduced from the rows.
constexpr std::array optionSpecs{
    OptionSpec{OptionId::Output, 'o', "output", true},
    OptionSpec{OptionId::Jobs, 'j', "jobs", true},
    OptionSpec{OptionId::Quiet, 'q', "quiet", false},
    OptionSpec{OptionId::Frames, '\0', "frames", true},
    OptionSpec{OptionId::Unique, '\0', "unique", false},
    OptionSpec{OptionId::Name, '\0', "name", true},
    OptionSpec{OptionId::Timing, '\0', "timing", false},
    OptionSpec{OptionId::Info, '\0', "info", false},
    OptionSpec{OptionId::Json, '\0', "json", false},
    OptionSpec{OptionId::Help, 'h', "help", false},
    OptionSpec{OptionId::Version, '\0', "version", false},
    OptionSpec{OptionId::Memory, '\0', "memory", true},
    OptionSpec{OptionId::Sheet, '\0', "sheet", false},
    OptionSpec{OptionId::Columns, '\0', "columns", true},
    OptionSpec{OptionId::Padding, '\0', "padding", true},
    OptionSpec{OptionId::Trim, '\0', "trim", false},
    OptionSpec{OptionId::Fps, '\0', "fps", true},
    OptionSpec{OptionId::Start, '\0', "start", true},
    OptionSpec{OptionId::End, '\0', "end", true},
};

// Matches the complete name only, so an abbreviation such as "--out" is unknown. The pointer
// refers to the constant table and stays valid for the whole run.
const OptionSpec* findLong(const std::string& name) {
    const auto spec = std::find_if(optionSpecs.begin(), optionSpecs.end(),
                                   [&name](const OptionSpec& option) { return name == option.longName; });
    return spec == optionSpecs.end() ? nullptr : &*spec;
}

// The name must not be '\0': long-only rows hold that value, and the first of them, --frames,
// would match.
const OptionSpec* findShort(char name) {
    const auto spec = std::find_if(optionSpecs.begin(), optionSpecs.end(),
                                   [name](const OptionSpec& option) { return name == option.shortName; });
    return spec == optionSpecs.end() ? nullptr : &*spec;
}

// Accepts only text that is a number to its last character: "4x" stops early at the x, "" and "+4"
// do not parse, and a number too large for int is an error. "-3" does parse, and is then refused
// by the lower bound of the callers here.
std::optional<int> parseWholeNumber(const std::string& text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// "512M", "2G", "65536K" or plain bytes; at least a mebibyte, so that "--memory 512" is not taken for bytes.
std::optional<std::uint64_t> parseByteSize(const std::string& text) {
    // Unsigned, so from_chars takes no minus sign and "-1M" is refused instead of wrapping to a
    // huge size.
    std::uint64_t value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    // Whatever follows the digits must be exactly one known letter or nothing. "1.5G" leaves ".5G"
    // and "512MB" leaves "MB", so both are refused.
    const std::string unit(end, last);
    int shift = 0;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (unit == "T" || unit == "t")
        shift = 40;
    else if (!unit.empty())
        return std::nullopt;
    // The overflow test comes first, because a shift that lost its high bits could still pass the
    // minimum. For G the largest value is UINT64_MAX >> 30 = 17179869183. For K, 1023 gives
    // 1047552 bytes and is refused, while 1024 gives exactly 1048576 and is accepted.
    if (value > (UINT64_MAX >> shift) || (value << shift) < (std::uint64_t(1) << 20))
        return std::nullopt;
    return value << shift;
}

// Walks the arguments once. A short option's value may follow it ("-j 4") or be attached ("-j4"); a long
// option's value may follow it ("--jobs 4") or come after '=' ("--jobs=4").
class Parser {
  public:
    // Keeps a reference to the arguments, so they must outlive the parser. The default worker
    // count is stored first, for a later -j to overwrite.
    Parser(const std::vector<std::string>& arguments, int defaultWorkers) : arguments_(arguments) {
        options_.workerCount = defaultWorkers;
    }

    CommandLine parse() {
        bool optionsEnded = false;
        // The index is a member because nextArgument moves it past a value it consumes. With "-j 4
        // a.gif", -j is read at 0, its value moves the index to 1, and the loop goes on with the
        // file at 2.
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            const std::string& argument = arguments_[index_];
            // The size test lets a lone "-" through as a file, which stands for standard input.
            if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
                options_.files.emplace_back(argument);
                continue;
            }
            // Only the first "--" gets here; a later one is taken as a file by the test above.
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            // An early result skips the checks after the loop, so --help works without a FILE. It
            // also hides later mistakes: "--help --bogus" shows the help, "--bogus --help" reports
            // the unknown option.
            if (auto early = argument[1] == '-' ? longOption(argument) : shortOption(argument))
                return *early;
        }
        if (options_.files.empty())
            return UsageError{"no FILE given"};
        if (std::count_if(options_.files.begin(), options_.files.end(), imaging::isStandardInput) > 1)
            return UsageError{"- (standard input) is given more than once, and can be read only once"};
        if (options_.json && !options_.info)
            return UsageError{"--json goes with --info"};
        if (sheetOnlyGiven_ && !sheetGiven_)
            return UsageError{"--columns, --padding and --trim go with --sheet"};
        // The sheet settings are set only when --sheet was given, so their presence alone tells
        // the rest of the program that a sheet is wanted.
        if (sheetGiven_)
            options_.sheet = sheetLayout_;
        if (options_.info && options_.json && sheetGiven_)
            return UsageError{"--info --sheet tells the pages in text only, not with --json"};
        // With a sheet, --unique is allowed because it affects the description: the page sizes are
        // then told as bounds. --name and --timing are refused with --info either way.
        if (options_.info && (nameOrTimingGiven_ || (!sheetGiven_ && options_.unique)))
            return UsageError{"--info writes nothing: --unique, --name and --timing are for a split"};
        const imaging::TimeSelection& times = options_.times;
        // Equal times are refused too, since no frame starts both at 2 or later and before 2. One
        // bound without the other needs no check.
        if (times.startSeconds && times.endSeconds && *times.endSeconds <= *times.startSeconds)
            return UsageError{"--end must come after --start"};
        return options_;
    }

  private:
    // Each returns a result only when it ends the parse.
    std::optional<CommandLine> longOption(const std::string& argument) {
        // Splits at the first '=', so a value may contain more of them: "--name={n}=a.png" gives
        // the pattern "{n}=a.png". For "--jobs=4" the sign is at 6, and the name is the 4
        // characters from position 2.
        const std::size_t equals = argument.find('=');
        const std::string name =
            argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* spec = findLong(name);
        if (!spec)
            return UsageError{"unknown option --" + name};
        const std::string shownName = "--" + name;
        // Even an empty value is refused for a flag, as in "--quiet=".
        if (!spec->takesValue) {
            if (equals != std::string::npos)
                return UsageError{shownName + " takes no value"};
            return apply(*spec, shownName, "");
        }
        // The next argument is consumed only when there is no '='. In "--jobs= 4" the value is
        // therefore empty and refused, and the 4 is not taken in its place.
        const std::optional<std::string> value =
            equals != std::string::npos ? argument.substr(equals + 1) : nextArgument();
        if (!value || value->empty())
            return UsageError{shownName + " needs a value"};
        return apply(*spec, shownName, *value);
    }

    // Flags cannot be bundled: "-qh" is an unknown option, not -q and -h. An '=' is no separator
    // here either, so "-j=4" passes on "=4", which is not a number.
    std::optional<CommandLine> shortOption(const std::string& argument) {
        const OptionSpec* spec = findShort(argument[1]);
        const std::string shownName = argument.substr(0, 2);
        if (!spec || (!spec->takesValue && argument.size() > 2))
            return UsageError{"unknown option " + argument};
        if (!spec->takesValue)
            return apply(*spec, shownName, "");
        const std::optional<std::string> value = argument.size() > 2 ? argument.substr(2) : nextArgument();
        if (!value || value->empty())
            return UsageError{shownName + " needs a value"};
        return apply(*spec, shownName, *value);
    }

    // Takes the next argument whatever it looks like, "--" included, and moves the index so that
    // parse does not read it again. At the end of the list the index stays put.
    std::optional<std::string> nextArgument() {
        if (index_ + 1 >= arguments_.size())
            return std::nullopt;
        return arguments_[++index_];
    }

    // Stores one recognised option, and returns a result only for help, version or a bad value.
    // Repeated options overwrite, so "-j2 -j8" gives 8 workers.
    std::optional<CommandLine> apply(const OptionSpec& spec, const std::string& shownName,
                                     const std::string& value) {
        // Recorded for every option before the switch, and never reset, so that parse can judge
        // combinations once the whole line is known.
        nameOrTimingGiven_ = nameOrTimingGiven_ || spec.id == OptionId::Name || spec.id == OptionId::Timing;
        sheetOnlyGiven_ = sheetOnlyGiven_ || spec.id == OptionId::Columns || spec.id == OptionId::Padding ||
                          spec.id == OptionId::Trim;
        // There is no default case, which lets a compiler warn when an OptionId has no case of its
        // own.
        switch (spec.id) {
        case OptionId::Help:
            return ShowHelp{};
        case OptionId::Version:
            return ShowVersion{};
        case OptionId::Quiet:
            options_.quiet = true;
            return std::nullopt;
        case OptionId::Output:
            options_.outputFolder = value;
            return std::nullopt;
        case OptionId::Jobs:
            if (const std::optional<int> workers = parseWholeNumber(value, 1, maxWorkers)) {
                options_.workerCount = *workers;
                return std::nullopt;
            }
            return UsageError{shownName + " needs a whole number from 1 to " + std::to_string(maxWorkers)};
        case OptionId::Frames:
            if (std::optional<imaging::FrameSelection> frames = imaging::FrameSelection::parse(value)) {
                options_.frames = std::move(*frames);
                return std::nullopt;
            }
            return UsageError{"--frames needs indices from 0 such as 0-9,20,30-, not '" + value + "'"};
        case OptionId::Name: {
            // Yields either the pattern or the text of what is wrong with it, which becomes the
            // whole error message.
            std::variant<imaging::FrameNamePattern, std::string> names =
                imaging::FrameNamePattern::parse(value);
            if (const std::string* problem = std::get_if<std::string>(&names))
                return UsageError{*problem};
            options_.names = std::move(std::get<imaging::FrameNamePattern>(names));
            return std::nullopt;
        }
        case OptionId::Unique:
            options_.unique = true;
            return std::nullopt;
        case OptionId::Timing:
            options_.timing = true;
            return std::nullopt;
        case OptionId::Info:
            options_.info = true;
            return std::nullopt;
        case OptionId::Json:
            options_.json = true;
            return std::nullopt;
        case OptionId::Memory:
            // Without the option memoryBytes stays unset, which lets the user of the settings
            // choose a default budget.
            if (const std::optional<std::uint64_t> bytes = parseByteSize(value)) {
                options_.memoryBytes = *bytes;
                return std::nullopt;
            }
            return UsageError{"--memory needs a size of at least 1M such as 512M or 2G, not '" + value + "'"};
        case OptionId::Sheet:
            sheetGiven_ = true;
            return std::nullopt;
        case OptionId::Columns:
        case OptionId::Padding:
        case OptionId::Trim:
            return applySheetOption(spec.id, shownName, value);
        case OptionId::Fps:
        case OptionId::Start:
        case OptionId::End:
            return applyTimeOption(spec.id, shownName, value);
        }
        return std::nullopt;
    }

    // Each of the three times is optional and stays unset when its option is absent, which is how
    // parse knows whether there are two bounds to compare.
    std::optional<CommandLine> applyTimeOption(OptionId id, const std::string& shownName,
                                               const std::string& value) {
        imaging::TimeSelection& times = options_.times;
        if (id == OptionId::Fps) {
            // Assigned before it is checked: a failed parse leaves it empty, but the error then
            // ends the parse and the options are dropped.
            times.framesPerSecond = imaging::TimeSelection::parseRate(value);
            if (!times.framesPerSecond)
                return UsageError{
                    shownName +
                    " needs a rate above 0 and at most 1000000 such as 10, 29.97 or 30000/1001, not '" +
                    value + "'"};
            return std::nullopt;
        }
        std::optional<double>& time = id == OptionId::Start ? times.startSeconds : times.endSeconds;
        time = imaging::TimeSelection::parseTime(value);
        if (!time)
            return UsageError{shownName +
                              " needs a time in seconds such as 1.5, or as MM:SS.mmm or "
                              "HH:MM:SS.mmm, not '" +
                              value + "'"};
        return std::nullopt;
    }

    // Kept aside until the end, since --sheet may come after them.
    std::optional<CommandLine> applySheetOption(OptionId id, const std::string& shownName,
                                                const std::string& value) {
        // Handled before the number is parsed, because --trim arrives with an empty value that
        // would be refused.
        if (id == OptionId::Trim) {
            sheetLayout_.trim = true;
            return std::nullopt;
        }
        const bool columns = id == OptionId::Columns;
        // Padding may be 0, but a row needs at least one column.
        const std::optional<int> number = columns ? parseWholeNumber(value, 1, maxSheetColumns)
                                                  : parseWholeNumber(value, 0, maxSheetPadding);
        if (!number)
            return UsageError{shownName + " needs a whole number from " + (columns ? "1" : "0") + " to " +
                              std::to_string(columns ? maxSheetColumns : maxSheetPadding)};
        if (columns)
            sheetLayout_.columns = *number;
        else
            sheetLayout_.padding = *number;
        return std::nullopt;
    }

    const std::vector<std::string>& arguments_;
    // Position of the argument being read, shared by the loop in parse and by nextArgument.
    std::size_t index_ = 0;
    // Filled step by step and returned only if every check passes.
    SplitOptions options_;
    // Whatever is not set here keeps its default, which is also what a bare --sheet gets.
    imaging::SheetSettings sheetLayout_;
    bool sheetGiven_ = false;
    bool nameOrTimingGiven_ = false;
    // Needed beside the layout itself, as "--padding 0" may leave the layout unchanged and is
    // still refused without --sheet.
    bool sheetOnlyGiven_ = false;
};

} // namespace

// Each call uses a fresh Parser, so nothing carries over from one command line to the next.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, int defaultWorkers) {
    return Parser(arguments, defaultWorkers).parse();
}

} // namespace framesmith::cli
