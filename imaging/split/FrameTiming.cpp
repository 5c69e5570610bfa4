/*
 * Gathers what an open stream tells of its frames into FileFacts, then renders those facts as
 * readable text, as JSON or as an ffmpeg concat list. The renderers read only the facts, so they
 * need no stream. Each of them computes the frames' start times once with clockStarts and looks
 * them up by source frame index, also for written frames. Stored and played delays are carried
 * side by side: the text and the JSON tell both, while the concat list is built on the played ones
 * or on the times taken at a chosen rate.
 */
#include "FrameTiming.h"

#include "PrintableText.h"
#include "SplitLayout.h"
#include "UnitConst.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace framesmith::imaging {

namespace {

// Seconds for JSON, to the microsecond, so that sums of delays read 2.1 and not 2.0999999999999996.
double jsonSeconds(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

// A name or a reason as the program's messages show it. JSON holds only Unicode text, so bytes that are not
// UTF-8 are written as \xHH, as control characters are, and two names that differ in such bytes still differ.
QString shown(const std::string& text) {
    return QString::fromStdString(printable(text));
}

// Seconds for people: at most millisecond digits, no trailing zeros.
std::string shortSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string shown = text;
    // Stripping stops at the decimal point, so "0.100" becomes "0.1", and "10.000" becomes "10."
    // and then "10" without losing the zero of the ten.
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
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
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // that checks enum switches can point out an enumerator added later.
    return "keep";
}

const char* blendName(Blend blend) {
    return blend == Blend::Source ? "source" : "over";
}

// Tells the resulting number of plays first, where 0 means forever, and then the raw field it goes
// with, so that a reader can see both when they differ.
std::string loopText(const LoopInfo& loop) {
    const std::string plays = loop.plays == 0   ? "loops forever"
                              : loop.plays == 1 ? "plays once"
                                                : "plays " + std::to_string(loop.plays) + " times";
    return plays + (loop.stored ? " (loop field " + std::to_string(*loop.stored) + ")" : " (no loop field)");
}

// The same frames summed twice: by the delays the file stores and by the delays used in playing
// them.
struct Durations {
    double stored = 0;
    double played = 0;
};

// Each index must lie within facts.frames, as nothing is checked here; an index listed twice
// counts twice.
Durations durationOf(const FileFacts& facts, const std::vector<std::uint32_t>& indices) {
    Durations sum;
    for (const std::uint32_t index : indices) {
        sum.stored += facts.frames[index].delaySeconds();
        sum.played += facts.frames[index].playedDelaySeconds();
    }
    return sum;
}

Durations totalDuration(const FileFacts& facts) {
    Durations sum;
    for (const FrameInfo& frame : facts.frames) {
        sum.stored += frame.delaySeconds();
        sum.played += frame.playedDelaySeconds();
    }
    return sum;
}

// The start is passed in because it depends on the frames before this one. The delay is given as
// its exact fraction too, since the seconds are rounded: 1/3 reads 0.333333. The casts to qint64
// are needed because QJsonValue has no constructor for unsigned integers, which would make the
// call ambiguous.
QJsonObject frameObject(std::uint32_t index, const FrameInfo& frame, double playedDelay, double playedStart) {
    return {{"index", qint64(index)},
            {"left", frame.left},
            {"top", frame.top},
            {"width", frame.width},
            {"height", frame.height},
            {"delay", QJsonObject{{"numerator", qint64(frame.delayNumerator)},
                                  {"denominator", qint64(frame.delayDenominator)}}},
            {"delay_seconds", jsonSeconds(frame.delaySeconds())},
            {"played_delay_seconds", jsonSeconds(playedDelay)},
            {"played_start_seconds", jsonSeconds(playedStart)},
            {"disposal", disposalName(frame.disposal)},
            {"blend", blendName(frame.blend)}};
}

QJsonArray indexArray(const std::vector<std::uint32_t>& indices) {
    QJsonArray array;
    for (const std::uint32_t index : indices)
        array.append(qint64(index));
    return array;
}

// Needs at least one source frame, whose start becomes the file's start. For source frames 4, 5
// and 6 of 0.1 s each, the object tells 0.3 seconds and the start of frame 4.
QJsonObject writtenObject(const WrittenFrame& written, const FileFacts& facts,
                          const std::vector<double>& starts) {
    const Durations duration = durationOf(facts, written.sourceFrames);
    return {{"file", shown(written.file)},
            {"frames", indexArray(written.sourceFrames)},
            {"seconds", jsonSeconds(duration.stored)},
            {"played_seconds", jsonSeconds(duration.played)},
            {"played_start_seconds", jsonSeconds(starts[written.sourceFrames.front()])}};
}

// The codec and frame rate of a video or an AVIF, and its turn where it has one; the formats without them
// get none of these keys, so that their documents stay as they were.
void addStream(QJsonObject& file, const StreamFacts& stream) {
    file.insert("codec", shown(stream.codec));
    file.insert("frame_rate", jsonSeconds(stream.framesPerSecond));
    // The key is left out for an upright, unmirrored picture; three clockwise quarters are written
    // as 270 degrees.
    if (!stream.orientation.isIdentity())
        file.insert("orientation",
                    QJsonObject{{"clockwise_degrees", 90 * stream.orientation.clockwiseQuarters},
                                {"mirrored", stream.orientation.mirrored}});
}

QJsonArray frameArray(const FileFacts& facts, const std::vector<double>& starts) {
    QJsonArray frames;
    // starts must hold one entry for each frame of the file, in the same order.
    for (std::uint32_t i = 0; i < facts.frames.size(); ++i)
        frames.append(frameObject(i, facts.frames[i], facts.frames[i].playedDelaySeconds(), starts[i]));
    return frames;
}

QJsonArray writtenArray(const FileFacts& facts, const std::vector<double>& starts) {
    QJsonArray written;
    for (const WrittenFrame& frame : facts.written)
        written.append(writtenObject(frame, facts, starts));
    return written;
}

QJsonObject factsObject(const FileFacts& facts) {
    const Durations total = totalDuration(facts);
    // Taken over all the file's frames even when only some were chosen or written, so that every
    // start is a position on the whole file's clock.
    const std::vector<double> starts = clockStarts(facts.frames);
    QJsonObject file{
        {"source", shown(shownSource(facts.source))},
        {"width", facts.width},
        {"height", facts.height},
        {"frame_count", qint64(facts.frames.size())},
        {"loop",
         QJsonObject{{"stored", facts.loop.stored ? QJsonValue(qint64(*facts.loop.stored)) : QJsonValue()},
                     {"plays", qint64(facts.loop.plays)}}},
        {"damage", facts.damage ? QJsonValue(shown(facts.damage->message())) : QJsonValue()},
        {"seconds", jsonSeconds(total.stored)},
        {"played_seconds", jsonSeconds(total.played)},
        {"frames", frameArray(facts, starts)}};
    // From here on a fact that does not apply leaves its key out, unlike the loop's stored field
    // and the damage above, which are written as null. A choice that is present but empty is still
    // written, as an empty array.
    if (facts.stream)
        addStream(file, *facts.stream);
    if (facts.chosen)
        file.insert("chosen", indexArray(*facts.chosen));
    if (!facts.written.empty())
        file.insert("written", writtenArray(facts, starts));
    return file;
}

QJsonObject entryObject(const FileEntry& entry) {
    // An entry holds either facts or a problem, so once get_if finds no problem, std::get cannot
    // throw. A reader of the document tells the two apart by the "error" key.
    const FileProblem* problem = std::get_if<FileProblem>(&entry);
    if (!problem)
        return factsObject(std::get<FileFacts>(entry));
    QJsonObject file{{"source", shown(shownSource(problem->source))}, {"error", shown(problem->problem)}};
    if (!problem->finding.empty())
        file.insert("finding", shown(problem->finding));
    return file;
}

// A name in single quotes as ffmpeg's concat lists read it: a quote inside is closed, escaped and reopened.
std::string ffconcatQuoted(const std::string& name) {
    // For example, it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// ffmpeg gives each still image the time base of its frame rate, 1/25 s unless told, and rounds every start
// to it; whole centiseconds (all GIF delays) keep exact at 100, anything else at milliseconds.
int frameRateFor(const FileFacts& facts) {
    // At a chosen rate the durations are multiples of 1/rate, so 100 serves when 1/rate is a whole
    // number of centiseconds: 25 gives 0.04 s and no remainder, while 30 leaves 10 and needs 1000.
    if (const std::optional<double> rate = facts.chosenBy.framesPerSecond)
        return std::fmod(100, *rate) == 0 ? 100 : 1000;
    for (const FrameInfo& frame : facts.frames) {
        // A delay that playing replaces is not tested, as its stored fraction is not what the list
        // shows. Otherwise 3/100 s leaves no remainder, while 1/30 s leaves 100 % 30 = 10, and one
        // such frame moves the whole list to 1000. The product is taken in 64 bits because a large
        // numerator times 100 would overflow 32.
        const bool replaced = frame.playedDelaySeconds() != frame.delaySeconds();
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
    // A source frame can be taken several times or not at all, so the times are counted over all
    // the source frames and divided once: 3 times at 10 per second give 0.3 s, whatever the
    // frames' own delays.
    std::uint64_t times = 0;
    for (const std::uint32_t index : written.sourceFrames)
        times += timesShown(starts, index, facts.chosenBy);
    return double(times) / *rate;
}

// Keeps all six decimals, so 0.04 is written as 0.040000; shortSeconds would cut a duration to
// milliseconds.
std::string fixedSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

} // namespace

// Copies the facts out, so they stay usable after the stream is gone. The damage is what the
// stream reports at this moment. The written frames, the choice and what made it stay empty for
// the caller to fill.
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

// Only returns the choice; it does not store it in chosen, which decides what infoText and the
// JSON show.
std::vector<std::uint32_t> FileFacts::choose(const FrameSelection& indices,
                                             const TimeSelection& times) const {
    return chooseFrames(frames, indices, times);
}

std::string FileFacts::noFrameChosen() const {
    return "--fps, --start and --end choose no frame of it: it plays for " +
           shortSeconds(totalDuration(*this).played) + " s";
}

std::string infoText(const FileFacts& facts) {
    const std::string file = printable(shownSource(facts.source));
    const std::vector<double> starts = clockStarts(facts.frames);
    std::string text;
    // Appends one line to text for frame i, which must be a valid index; both loops below share
    // it.
    const auto describeFrame = [&](std::uint32_t i) {
        const FrameInfo& frame = facts.frames[i];
        const double played = frame.playedDelaySeconds();
        text += file + ": frame " + std::to_string(i) + ": " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height) + " at " + std::to_string(frame.left) + "," +
                std::to_string(frame.top) + ", delay " + shortSeconds(frame.delaySeconds()) + " s";
        // The played delay is told only where it differs: a frame stored with 0 and played for 0.1
        // reads "delay 0 s (plays 0.1 s)".
        if (played != frame.delaySeconds())
            text += " (plays " + shortSeconds(played) + " s)";
        text +=
            std::string(", disposal ") + disposalName(frame.disposal) + ", blend " + blendName(frame.blend);
        // Where a choice was made, when each chosen frame shows.
        text += (facts.chosen ? ", starts at " + shortSeconds(starts[i]) + " s" : std::string()) + "\n";
    };
    // An empty choice is not the same as none: it prints no frame lines and ends with "0 of N
    // frames chosen", while no choice lists every frame.
    if (facts.chosen)
        std::for_each(facts.chosen->begin(), facts.chosen->end(), describeFrame);
    else
        for (std::uint32_t i = 0; i < facts.frames.size(); ++i)
            describeFrame(i);
    // The summary covers the whole file, whatever was chosen; the last line tells how many frames
    // the choice kept.
    const Durations total = totalDuration(facts);
    text += file + ": " + std::to_string(facts.frames.size()) +
            (facts.frames.size() == 1 ? " frame" : " frames") + ", " + std::to_string(facts.width) + "x" +
            std::to_string(facts.height) + ", " + shortSeconds(total.stored) + " s";
    // Comparing exactly is enough: both sums add the frames in the same order, so they are equal
    // when no delay was replaced.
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

// Entries keep the order given, files that failed among them. QJsonObject sorts its keys itself,
// so the order in which they are inserted has no effect on the output.
std::string timingJson(const std::vector<FileEntry>& entries) {
    QJsonArray files;
    for (const FileEntry& entry : entries)
        files.append(entryObject(entry));
    const QJsonObject document{
        {"program", "framesmith-split"}, {"version", UnitConst::kVersion}, {"files", files}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

std::string ffconcatList(const FileFacts& facts) {
    // An option line applies to the file line before it, so this text is repeated after every
    // entry, the closing one included. One rate is worked out for the whole list, fine enough for
    // its least even delay.
    const std::string rate = "option framerate " + std::to_string(frameRateFor(facts)) + "\n";
    std::string list = "ffconcat version 1.0\n"
                       "# Rebuild: ffmpeg -f concat -safe 0 -i frames.ffconcat out.mp4 (or out.gif)\n";
    const std::vector<double> starts = clockStarts(facts.frames);
    // Each entry is a file line, its option and its duration, in the order the files were written;
    // with nothing written, the list is just its two header lines.
    for (const WrittenFrame& written : facts.written)
        list += "file " + ffconcatQuoted(written.file) + "\n" + rate + "duration " +
                fixedSeconds(listedSeconds(facts, starts, written)) + "\n";
    // ffmpeg ends the video where the last entry starts, so the last frame's time counts only with it again.
    if (!facts.written.empty())
        list += "file " + ffconcatQuoted(facts.written.back().file) + "\n" + rate;
    return list;
}

} // namespace framesmith::imaging
