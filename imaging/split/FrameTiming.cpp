#include "FrameTiming.h"

#include "SplitLayout.h"
#include "UnitConst.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace framesmith::imaging {

namespace {

// Seconds for JSON, to the microsecond, so that sums of delays read 2.1 and not 2.0999999999999996.
std::string jsonSeconds(double seconds) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, std::round(seconds * 1e6) / 1e6);
    return std::string(text, result.ptr);
}

// Seconds for people: at most millisecond digits, no trailing zeros.
std::string shortSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

const char* disposalName(Disposal disposal) {
    switch (disposal) {
    case Disposal::Keep:
        return "keep";
    case Disposal::ClearToTransparent:
        return "clear";
    case Disposal::RestorePrevious:
        return "restore_previous";
    }
    return "keep";
}

const char* blendName(Blend blend) {
    return blend == Blend::Source ? "source" : "over";
}

std::string loopText(const LoopInfo& loop) {
    const std::string plays = loop.plays == 0   ? "loops forever"
                              : loop.plays == 1 ? "plays once"
                                                : "plays " + std::to_string(loop.plays) + " times";
    return plays + (loop.stored ? " (loop field " + std::to_string(*loop.stored) + ")" : " (no loop field)");
}

struct Durations {
    double stored = 0;
    double played = 0;
};

Durations durationOf(const FileFacts& facts, const std::vector<std::uint32_t>& indices) {
    Durations sum;
    for (const std::uint32_t index : indices) {
        sum.stored += facts.frames[index].delaySeconds();
        sum.played += clockDelaySeconds(facts.frames[index], facts.playsStoredDelays());
    }
    return sum;
}

Durations totalDuration(const FileFacts& facts) {
    Durations sum;
    for (const FrameInfo& frame : facts.frames) {
        sum.stored += frame.delaySeconds();
        sum.played += clockDelaySeconds(frame, facts.playsStoredDelays());
    }
    return sum;
}

std::string frameJson(std::uint32_t index, const FrameInfo& frame, double playedDelay, double playedStart) {
    return "{\"index\": " + std::to_string(index) + ", \"left\": " + std::to_string(frame.left) +
           ", \"top\": " + std::to_string(frame.top) + ", \"width\": " + std::to_string(frame.width) +
           ", \"height\": " + std::to_string(frame.height) +
           ", \"delay\": {\"numerator\": " + std::to_string(frame.delayNumerator) +
           ", \"denominator\": " + std::to_string(frame.delayDenominator) +
           "}, \"delay_seconds\": " + jsonSeconds(frame.delaySeconds()) +
           ", \"played_delay_seconds\": " + jsonSeconds(playedDelay) +
           ", \"played_start_seconds\": " + jsonSeconds(playedStart) + ", \"disposal\": \"" +
           disposalName(frame.disposal) + "\", \"blend\": \"" + blendName(frame.blend) + "\"}";
}

std::string indexList(const std::vector<std::uint32_t>& indices) {
    std::string list;
    for (const std::uint32_t index : indices)
        list += (list.empty() ? "" : ", ") + std::to_string(index);
    return "[" + list + "]";
}

std::string writtenJson(const WrittenFrame& written, const FileFacts& facts,
                        const std::vector<double>& starts) {
    const Durations duration = durationOf(facts, written.sourceFrames);
    return "{\"file\": " + jsonString(written.file) + ", \"frames\": " + indexList(written.sourceFrames) +
           ", \"seconds\": " + jsonSeconds(duration.stored) +
           ", \"played_seconds\": " + jsonSeconds(duration.played) +
           ", \"played_start_seconds\": " + jsonSeconds(starts[written.sourceFrames.front()]) + "}";
}

template <class Item, class Format>
std::string jsonList(const std::vector<Item>& items, const std::string& indent, Format format) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i ? ",\n" : "\n") + indent + "  " + format(i, items[i]);
    return list + "\n" + indent + "]";
}

// The codec and frame rate of a video or an AVIF, and its turn where it has one, and nothing for the formats
// without them, so that their documents stay as they were.
std::string streamJson(const std::optional<StreamFacts>& stream, const std::string& indent) {
    if (!stream)
        return {};
    std::string json = "\"codec\": " + jsonString(stream->codec) + ",\n" + indent +
                       "\"frame_rate\": " + jsonSeconds(stream->framesPerSecond) + ",\n" + indent;
    if (!stream->orientation.isIdentity())
        json += "\"orientation\": {\"clockwise_degrees\": " +
                std::to_string(90 * stream->orientation.clockwiseQuarters) +
                ", \"mirrored\": " + (stream->orientation.mirrored ? "true" : "false") + "},\n" + indent;
    return json;
}

std::string factsJson(const FileFacts& facts) {
    const Durations total = totalDuration(facts);
    const std::vector<double> starts = clockStarts(facts.frames, facts.playsStoredDelays());
    const std::string indent = "    ";
    std::string json =
        "{\n" + indent + "\"source\": " + jsonString(shownSource(facts.source)) + ",\n" + indent +
        "\"width\": " + std::to_string(facts.width) + ",\n" + indent +
        "\"height\": " + std::to_string(facts.height) + ",\n" + indent +
        "\"frame_count\": " + std::to_string(facts.frames.size()) + ",\n" + indent +
        "\"loop\": {\"stored\": " + (facts.loop.stored ? std::to_string(*facts.loop.stored) : "null") +
        ", \"plays\": " + std::to_string(facts.loop.plays) + "},\n" + indent +
        "\"damage\": " + (facts.damage ? jsonString(facts.damage->message()) : "null") + ",\n" + indent +
        "\"seconds\": " + jsonSeconds(total.stored) + ",\n" + indent +
        "\"played_seconds\": " + jsonSeconds(total.played) + ",\n" + indent +
        streamJson(facts.stream, indent) +
        "\"frames\": " + jsonList(facts.frames, indent, [&](std::size_t i, const FrameInfo& frame) {
            return frameJson(std::uint32_t(i), frame, clockDelaySeconds(frame, facts.playsStoredDelays()),
                             starts[i]);
        });
    if (facts.chosen)
        json += ",\n" + indent + "\"chosen\": " + indexList(*facts.chosen);
    if (!facts.written.empty())
        json += ",\n" + indent + "\"written\": " +
                jsonList(facts.written, indent, [&](std::size_t, const WrittenFrame& written) {
                    return writtenJson(written, facts, starts);
                });
    return json + "\n  }";
}

std::string entryJson(const FileEntry& entry) {
    if (const FileProblem* problem = std::get_if<FileProblem>(&entry))
        return "{\"source\": " + jsonString(shownSource(problem->source)) +
               ", \"error\": " + jsonString(problem->problem) +
               (problem->finding.empty() ? "" : ", \"finding\": " + jsonString(problem->finding)) + "}";
    return factsJson(std::get<FileFacts>(entry));
}

// A name in single quotes as ffmpeg's concat lists read it: a quote inside is closed, escaped and reopened.
std::string ffconcatQuoted(const std::string& name) {
    std::string quoted = "'";
    for (const char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// ffmpeg gives each still image the time base of its frame rate, 1/25 s unless told, and rounds every start
// to it; whole centiseconds (all GIF delays) keep exact at 100, anything else at milliseconds.
int frameRateFor(const FileFacts& facts) {
    if (const std::optional<double> rate = facts.chosenBy.framesPerSecond)
        return std::fmod(100, *rate) == 0 ? 100 : 1000;
    for (const FrameInfo& frame : facts.frames) {
        const bool replaced = clockDelaySeconds(frame, facts.playsStoredDelays()) != frame.delaySeconds();
        if (!replaced && (std::uint64_t(frame.delayNumerator) * 100) % frame.delayDenominator != 0)
            return 1000;
    }
    return 100;
}

// How long a written frame shows in the list: the time of its source frames, or in a clip taken at a rate,
// its share of the times taken.
double listedSeconds(const FileFacts& facts, const std::vector<double>& starts, const WrittenFrame& written) {
    const std::optional<double> rate = facts.chosenBy.framesPerSecond;
    if (!rate)
        return durationOf(facts, written.sourceFrames).played;
    std::uint64_t times = 0;
    for (const std::uint32_t index : written.sourceFrames)
        times += timesShown(starts, index, facts.chosenBy);
    return double(times) / *rate;
}

std::string fixedSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

} // namespace

FileFacts FileFacts::of(const std::filesystem::path& source, const FrameStream& stream) {
    FileFacts facts;
    facts.source = source;
    facts.width = stream.width();
    facts.height = stream.height();
    for (std::uint32_t index = 0; index < stream.frameCount(); ++index)
        facts.frames.push_back(stream.frameInfo(index));
    facts.loop = stream.loop();
    facts.damage = stream.damage();
    facts.stream = stream.streamFacts();
    return facts;
}

std::vector<std::uint32_t> FileFacts::choose(const FrameSelection& indices,
                                             const TimeSelection& times) const {
    return chooseFrames(frames, playsStoredDelays(), indices, times);
}

std::string FileFacts::noFrameChosen() const {
    return "--fps, --start and --end choose no frame of it: it plays for " +
           shortSeconds(totalDuration(*this).played) + " s";
}

std::string infoText(const FileFacts& facts) {
    const std::string file = shownSource(facts.source);
    const std::vector<double> starts = clockStarts(facts.frames, facts.playsStoredDelays());
    std::string text;
    const auto describeFrame = [&](std::uint32_t i) {
        const FrameInfo& frame = facts.frames[i];
        const double played = clockDelaySeconds(frame, facts.playsStoredDelays());
        text += file + ": frame " + std::to_string(i) + ": " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height) + " at " + std::to_string(frame.left) + "," +
                std::to_string(frame.top) + ", delay " + shortSeconds(frame.delaySeconds()) + " s";
        if (played != frame.delaySeconds())
            text += " (plays " + shortSeconds(played) + " s)";
        text +=
            std::string(", disposal ") + disposalName(frame.disposal) + ", blend " + blendName(frame.blend);
        // Where a choice was made, when each chosen frame shows.
        text += (facts.chosen ? ", starts at " + shortSeconds(starts[i]) + " s" : std::string()) + "\n";
    };
    if (facts.chosen)
        std::for_each(facts.chosen->begin(), facts.chosen->end(), describeFrame);
    else
        for (std::uint32_t i = 0; i < facts.frames.size(); ++i)
            describeFrame(i);
    const Durations total = totalDuration(facts);
    text += file + ": " + std::to_string(facts.frames.size()) +
            (facts.frames.size() == 1 ? " frame" : " frames") + ", " + std::to_string(facts.width) + "x" +
            std::to_string(facts.height) + ", " + shortSeconds(total.stored) + " s";
    if (total.played != total.stored)
        text += " (plays " + shortSeconds(total.played) + " s)";
    if (facts.stream)
        text += ", " + facts.stream->codec +
                (facts.stream->framesPerSecond > 0
                     ? " at " + shortSeconds(facts.stream->framesPerSecond) + " frames per second"
                     : "");
    if (facts.stream && !facts.stream->orientation.isIdentity())
        text += ", rotation: " + facts.stream->orientation.description();
    text += ", " + loopText(facts.loop);
    if (facts.damage)
        text += ", damaged: " + facts.damage->message();
    if (facts.chosen)
        text += "\n" + file + ": " + std::to_string(facts.chosen->size()) + " of " +
                std::to_string(facts.frames.size()) + " frames chosen";
    return text + "\n";
}

std::string timingJson(const std::vector<FileEntry>& entries) {
    std::string json =
        "{\n  \"program\": \"framesmith-split\",\n  \"version\": " + jsonString(UnitConst::kVersion) +
        ",\n  \"files\": [";
    for (std::size_t i = 0; i < entries.size(); ++i)
        json += (i ? ", " : "") + entryJson(entries[i]);
    return json + "]\n}\n";
}

std::string ffconcatList(const FileFacts& facts) {
    const std::string rate = "option framerate " + std::to_string(frameRateFor(facts)) + "\n";
    std::string list = "ffconcat version 1.0\n"
                       "# Rebuild: ffmpeg -f concat -safe 0 -i frames.ffconcat out.mp4 (or out.gif)\n";
    const std::vector<double> starts = clockStarts(facts.frames, facts.playsStoredDelays());
    for (const WrittenFrame& written : facts.written)
        list += "file " + ffconcatQuoted(written.file) + "\n" + rate + "duration " +
                fixedSeconds(listedSeconds(facts, starts, written)) + "\n";
    // ffmpeg ends the video where the last entry starts, so the last frame's time counts only with it again.
    if (!facts.written.empty())
        list += "file " + ffconcatQuoted(facts.written.back().file) + "\n" + rate;
    return list;
}

} // namespace framesmith::imaging
