#include "CommandLine.h"

#include <charconv>
#include <optional>

namespace framesmith::cli {

const char usageText[] =
    "Usage: framesmith-split [-o DIR] [-j N] [-q] FILE...\n"
    "Writes every frame of each FILE as DIR/Split-NAME/K.png, NAME the file's name and K the\n"
    "frame's index from 0. Existing files of those names are replaced.\n"
    "\n"
    "  -o DIR     output folder, created if missing (default: the current folder)\n"
    "  -j N       worker threads, 1 to 256 (default: the number of cores)\n"
    "  -q         no progress line\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

namespace {

constexpr int maxWorkers = 256;

std::optional<int> parseWorkerCount(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxWorkers)
        return std::nullopt;
    return value;
}

// Walks the arguments once; an option's value may follow it ("-j 4") or be attached ("-j4").
class Parser {
  public:
    Parser(const std::vector<std::string>& arguments, int defaultWorkers) : arguments_(arguments) {
        options_.workerCount = defaultWorkers;
    }

    CommandLine parse() {
        bool optionsEnded = false;
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            const std::string& argument = arguments_[index_];
            if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
                options_.files.emplace_back(argument);
                continue;
            }
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (auto early = option(argument))
                return *early;
        }
        if (options_.files.empty())
            return UsageError{"no FILE given"};
        return options_;
    }

  private:
    // Handles one option; a result only when it ends the parse.
    std::optional<CommandLine> option(const std::string& argument) {
        if (argument == "--help")
            return ShowHelp{};
        if (argument == "--version")
            return ShowVersion{};
        if (argument == "-q") {
            options_.quiet = true;
            return std::nullopt;
        }
        const std::string name = argument.substr(0, 2);
        if (name != "-o" && name != "-j")
            return UsageError{"unknown option " + argument};
        const std::optional<std::string> value = valueOf(argument);
        if (!value || value->empty())
            return UsageError{name + " needs a value"};
        if (name == "-o") {
            options_.outputFolder = *value;
            return std::nullopt;
        }
        const std::optional<int> workers = parseWorkerCount(*value);
        if (!workers)
            return UsageError{"-j needs a whole number from 1 to " + std::to_string(maxWorkers)};
        options_.workerCount = *workers;
        return std::nullopt;
    }

    std::optional<std::string> valueOf(const std::string& argument) {
        if (argument.size() > 2)
            return argument.substr(2);
        if (index_ + 1 >= arguments_.size())
            return std::nullopt;
        return arguments_[++index_];
    }

    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
    SplitOptions options_;
};

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, int defaultWorkers) {
    return Parser(arguments, defaultWorkers).parse();
}

} // namespace framesmith::cli
