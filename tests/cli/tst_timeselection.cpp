// --fps, --start and --end as a pure choice of frames from their delays: the played clock of animated images
// and of videos, exact boundaries, a rate faster than the frames, and the intersection with --frames.
#include "TimeSelection.h"

#include <QTest>

#include <cmath>

using namespace framesmith::imaging;

namespace {

// A delay as a fraction of a second, so {10, 100} is 0.1 s. It stays an aggregate because the
// tables below write delays as bare braces.
struct Delay {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

// Builds one frame per delay, in order, and leaves its other fields at their defaults.
// storedDelays applies to the whole clip: true gives a video's clock, false that of an animated
// image.
std::vector<FrameInfo> framesOf(const QList<Delay>& delays, bool storedDelays = false) {
    std::vector<FrameInfo> frames;
    for (const Delay& delay : delays) {
        FrameInfo frame;
        frame.delayNumerator = delay.numerator;
        frame.delayDenominator = delay.denominator;
        frame.playsStoredDelay = storedDelays;
        frames.push_back(frame);
    }
    return frames;
}

QList<Delay> repeated(int count, Delay delay) {
    return QList<Delay>(count, delay);
}

QList<std::uint32_t> asList(const std::vector<std::uint32_t>& indices) {
    return QList<std::uint32_t>(indices.begin(), indices.end());
}

// Stands for an option not given, because a table column of double can't be empty. It has to be
// negative, since 0 is a valid --start.
constexpr double none = -1;

// Turns a table value into an option: below zero becomes nullopt, while 0 stays a given value.
std::optional<double> given(double value) {
    return value < 0 ? std::nullopt : std::optional(value);
}

} // namespace

// The macro specialises a Qt template, so it must stand outside every namespace and after Delay is
// complete.
Q_DECLARE_METATYPE(Delay)

class TimeSelectionTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before the test of the same name, which then runs once per row. Values
    // must follow the order and types of the columns, which is why whole rates are written 10.0
    // and not 10.
    void choosesFramesByTheirTime_data() {
        QTest::addColumn<QList<Delay>>("delays");
        QTest::addColumn<bool>("storedDelays"); // a video's clock
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("frames"); // --frames, empty for all
        QTest::addColumn<QList<std::uint32_t>>("chosen");

        const QList<Delay> tenths = repeated(4, {10, 100}); // starts 0, 0.1, 0.2, 0.3; ends at 0.4
        // In doubles 0.1 + 0.1 + 0.1 comes out above 0.3, so comparing a summed start with 3 / 10
        // and no tolerance would show frame 2 there and lose frame 3.
        QTest::newRow("the rate of the frames takes each, starts exactly on the times")
            << tenths << false << 10.0 << none << none << "" << QList<std::uint32_t>{0, 1, 2, 3};
        QTest::newRow("half the rate takes every other frame")
            << tenths << false << 5.0 << none << none << "" << QList<std::uint32_t>{0, 2};
        // The times are 0, 0.05, 0.1 and so on to 0.35, two within each frame. The choice lists an
        // index once; the repeats are counted in countsTheTimesEachFrameIsTaken.
        QTest::newRow("twice the rate shows each frame twice, written once")
            << tenths << false << 20.0 << none << none << "" << QList<std::uint32_t>{0, 1, 2, 3};
        // At 1/3 s frame 3 (from 0.3 s) is shown; rounding to the nearest frame would take it too, but at
        // 2/3 s (past the end) nothing is.
        QTest::newRow("a rate off the frames takes the frame shown then")
            << tenths << false << 3.0 << none << none << "" << QList<std::uint32_t>{0, 3};
        // At 0.19 s frame 1 is shown, though frame 2 starts nearer; at 0.38 s frame 3.
        QTest::newRow("the last frame starting at or before the time, not the nearest")
            << tenths << false << 1 / 0.19 << none << none << "" << QList<std::uint32_t>{0, 1, 3};
        // Browsers play 1 cs as 10 cs: starts 0, 0.1, 0.2; a player keeps 0, 0.01, 0.02.
        QTest::newRow("an animated image plays short delays as 100 ms")
            << QList<Delay>{{1, 100}, {1, 100}, {50, 100}} << false << 10.0 << none << none << ""
            << QList<std::uint32_t>{0, 1, 2};
        // The frames start at 0, 0.01 and 0.02 and the clip ends at 0.52. The second time, 0.1,
        // already falls in frame 2, so frame 1 is skipped.
        QTest::newRow("a video keeps its stored delays")
            << QList<Delay>{{1, 100}, {1, 100}, {50, 100}} << true << 10.0 << none << none << ""
            << QList<std::uint32_t>{0, 2};
        // Thirty frames of 1/30 s sum to a hair off 1 s, where the 31st frame starts.
        QTest::newRow("thirtieths reach the whole second")
            << repeated(31, {1, 30}) << true << 1.0 << none << none << "" << QList<std::uint32_t>{0, 30};
        // Frames 1 and 2 both start at 0.04 s. The time that falls exactly there must go to frame
        // 2, as frame 1 ends where it starts.
        QTest::newRow("a frame of no time is never shown")
            << QList<Delay>{{1, 25}, {0, 25}, {1, 25}} << true << 100.0 << none << none << ""
            << QList<std::uint32_t>{0, 2};
        // Without a rate a frame counts by its own start: frame 1 is still showing at 0.15 but
        // started at 0.1, so it is left out.
        QTest::newRow("frames starting from --start up to --end")
            << tenths << false << none << 0.15 << 0.35 << "" << QList<std::uint32_t>{2, 3};
        QTest::newRow("--start takes a frame starting on it, --end leaves one out")
            << tenths << false << none << 0.1 << 0.3 << "" << QList<std::uint32_t>{1, 2};
        QTest::newRow("--start alone runs to the last frame")
            << tenths << false << none << 0.2 << none << "" << QList<std::uint32_t>{2, 3};
        QTest::newRow("--end alone starts at the first frame")
            << tenths << false << none << none << 0.05 << "" << QList<std::uint32_t>{0};
        // With a rate, --start is the first time sampled: 0.05, 0.15, 0.25, 0.35. Frame 0 is taken
        // although it starts before 0.05, unlike in the rows without a rate.
        QTest::newRow("a rate from --start takes the frame shown at it")
            << tenths << false << 10.0 << 0.05 << none << "" << QList<std::uint32_t>{0, 1, 2, 3};
        // The times are 0.05 and 0.15; the next, 0.25, is past --end.
        QTest::newRow("a rate from --start to --end")
            << tenths << false << 10.0 << 0.05 << 0.2 << "" << QList<std::uint32_t>{0, 1};
        // The last frame ends at 0.4, so no frame starts there or later. The result is an empty
        // list.
        QTest::newRow("--start past the end chooses nothing")
            << tenths << false << none << 0.4 << none << "" << QList<std::uint32_t>{};
        // The rate picks 0 and 2 on the clock of the whole clip, and "1-" then drops 0. Restarting
        // the clock at frame 1 would give 1 and 3 instead.
        QTest::newRow("with --frames, the frames both choose")
            << tenths << false << 5.0 << none << none << "1-" << QList<std::uint32_t>{2};
        QTest::newRow("--frames alone")
            << tenths << false << none << none << none << "1,3" << QList<std::uint32_t>{1, 3};
    }

    void choosesFramesByTheirTime() {
        QFETCH(QList<Delay>, delays);
        QFETCH(bool, storedDelays);
        QFETCH(double, rate);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, frames);
        QFETCH(QList<std::uint32_t>, chosen);
        // Empty text means --frames was not given, so a default selection is used and the parser
        // is not called. The check below must come before the selection is dereferenced.
        const std::optional<FrameSelection> indices =
            frames.isEmpty() ? FrameSelection() : FrameSelection::parse(frames.toStdString());
        QVERIFY(indices);
        // The order is rate, start, end. All three have the same type, so a swap would still
        // compile.
        const TimeSelection times{given(rate), given(start), given(end)};
        QCOMPARE(asList(chooseFrames(framesOf(delays, storedDelays), *indices, times)), chosen);
    }

    // In the clip a rate makes, each frame lasts 1/rate for each time it was taken at.
    void countsTheTimesEachFrameIsTaken_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QList<std::uint64_t>>("times");
        QTest::newRow("twice the rate") << 20.0 << none << none << QList<std::uint64_t>{2, 2, 2, 2};
        // The times 0 and 1/3 fall in frames 0 and 3, and 2/3 is past the end at 0.4. A frame that
        // is never taken counts 0.
        QTest::newRow("a third of a second") << 3.0 << none << none << QList<std::uint64_t>{1, 0, 0, 1};
        // The times are 0.15, 0.2, 0.25 and 0.3; 0.35 is left out because --end is exclusive.
        // Frame 2, shown from 0.2 to 0.3, gets two of them.
        QTest::newRow("from --start to --end") << 20.0 << 0.15 << 0.35 << QList<std::uint64_t>{0, 1, 2, 1};
    }

    void countsTheTimesEachFrameIsTaken() {
        QFETCH(double, rate);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QList<std::uint64_t>, times);
        const std::vector<double> starts = clockStarts(framesOf(repeated(4, {10, 100})));
        // The rate goes in without given() because every row here has one.
        const TimeSelection selection{rate, given(start), given(end)};
        QList<std::uint64_t> counted;
        for (std::uint32_t index = 0; index < 4; ++index)
            counted << timesShown(starts, index, selection);
        QCOMPARE(counted, times);
    }

    void readsTimesAndRates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isRate");
        QTest::addColumn<double>("value"); // none: refused

        QTest::newRow("seconds") << "1.5" << false << 1.5;
        QTest::newRow("whole seconds past a minute") << "90" << false << 90.0;
        QTest::newRow("no leading digit") << ".25" << false << 0.25;
        QTest::newRow("minutes and seconds") << "01:30.250" << false << 90.25;
        QTest::newRow("hours, minutes and seconds") << "1:02:03.5" << false << 3723.5;
        // The leading field may pass 59, so this is 75 * 60 s. The next two rows show that a field
        // after a colon may not reach 60.
        QTest::newRow("minutes past an hour") << "75:00" << false << 4500.0;
        QTest::newRow("seconds of 60 after a colon") << "1:60" << false << none;
        QTest::newRow("minutes of 60 after hours") << "1:60:00" << false << none;
        QTest::newRow("four fields") << "1:02:03:04" << false << none;
        QTest::newRow("negative") << "-1" << false << none;
        QTest::newRow("exponent") << "1e3" << false << none;
        QTest::newRow("two points") << "1.2.3" << false << none;
        QTest::newRow("empty field") << "1:" << false << none;
        QTest::newRow("a point alone") << "." << false << none;
        QTest::newRow("rate") << "10" << true << 10.0;
        QTest::newRow("decimal rate") << "29.97" << true << 29.97;
        QTest::newRow("fraction rate") << "30000/1001" << true << 30000.0 / 1001;
        QTest::newRow("rate of 0") << "0" << true << none;
        QTest::newRow("over 0") << "10/0" << true << none;
        QTest::newRow("infinite") << "inf" << true << none;
        QTest::newRow("past a million") << "1000001" << true << none;
        // Four hundred nines exceed the largest double, about 1.8e308, and must be refused like
        // any other rate out of range.
        QTest::newRow("past what a double holds") << QString(400, u'9') << true << none;
        QTest::newRow("words") << "fast" << true << none;
    }

    void readsTimesAndRates() {
        QFETCH(QString, text);
        QFETCH(bool, isRate);
        QFETCH(double, value);
        const std::string typed = text.toStdString();
        const std::optional<double> read =
            isRate ? TimeSelection::parseRate(typed) : TimeSelection::parseTime(typed);
        // Comparing with none exactly is sound because refused rows hold that same constant, and
        // no accepted row expects a negative value.
        QCOMPARE(read.has_value(), value != none);
        if (read)
            QVERIFY2(std::abs(*read - value) < 1e-9, qPrintable(QString::number(*read)));
    }
};

QTEST_GUILESS_MAIN(TimeSelectionTest)
#include "tst_timeselection.moc"
