// The window under memory pressure: when composing or encoding a frame runs out of memory, the frame list and
// the save say "not enough memory" and the window stays up and usable. The pressure is real allocation
// failure, made deterministic: while armed, this program's operator new refuses every block of a canvas's
// size, the way a full address space would, while the small allocations of widgets and Qt's malloc'd images
// go through.
#include "GifDropList.h"
#include "GifFixture.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "WindowTestCase.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A 1024 x 1024 canvas is 4 MiB; nothing the window itself needs comes near a mebibyte through operator new.
constexpr std::size_t canvasSizedBlock = std::size_t(1) << 20;
std::atomic<std::size_t> refusedFrom{SIZE_MAX};
// Canvas-sized blocks still granted before the refusals start.
std::atomic<int> grantedBeforeRefusing{0};

class MemoryPressure {
  public:
    explicit MemoryPressure(int granted = 0) {
        grantedBeforeRefusing = granted;
        refusedFrom = canvasSizedBlock;
    }
    ~MemoryPressure() { refusedFrom = SIZE_MAX; }
    MemoryPressure(const MemoryPressure&) = delete;
    MemoryPressure& operator=(const MemoryPressure&) = delete;
};

QPoint rowCentre(QAbstractItemView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

} // namespace

void* operator new(std::size_t size) {
    if (size >= refusedFrom.load(std::memory_order_relaxed) && grantedBeforeRefusing.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// Every form of the plain operators goes through the one above and free(), so that what one form allocates
// any other may free, as the library's own code expects (a sanitizer checks the pairs).
void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return operator new(size, nothrow);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

// Large canvases are allocated aligned, through these.
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (size >= refusedFrom.load(std::memory_order_relaxed) && grantedBeforeRefusing.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    const std::size_t step = std::size_t(alignment);
    if (void* block = std::aligned_alloc(step, (size + step - 1) / step * step))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

class TestMemoryPressure : public WindowTestCase {
    Q_OBJECT

  private slots:
    void frameChoiceAndSaveSayNotEnoughMemory();
    void splitRunningOutOfMemoryEndsAndSaysSo();
};

void TestMemoryPressure::frameChoiceAndSaveSayNotEnoughMemory() {
    const QString path = folder_->filePath(QStringLiteral("big.gif"));
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(1024, 1024, 6), path));
    form_->openFiles({path});
    QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(form_->ListView1, 0, 1));
    QCOMPARE(form_->ListBox1->count(), 6);
    // Frame 2 composes; memory running out while it is encoded fails its save alone.
    QTest::mouseClick(form_->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(form_->ListBox1, 2, 0));
    QVERIFY(form_->shownFile().image().activeFrame());
    {
        const MemoryPressure pressure;
        dialogs_->saveAnswers = {folder_->filePath(QStringLiteral("encoded.png"))};
        QTest::mouseClick(form_->Button2, Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY2(dialogs_->messages.last().endsWith(QStringLiteral("encoded.png: not enough memory")),
                 qPrintable(dialogs_->messages.last()));
        QVERIFY(!QFile::exists(folder_->filePath(QStringLiteral("encoded.png"))));
    }
    dialogs_->messages.clear();
    {
        const MemoryPressure pressure;
        QTest::mouseClick(form_->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(form_->ListBox1, 4, 0));
        QTRY_VERIFY(form_->lblSplitProgressGIFTips->text().endsWith(QStringLiteral("not enough memory")));

        dialogs_->saveAnswers = {folder_->filePath(QStringLiteral("frame.png"))};
        QTest::mouseClick(form_->Button2, Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY2(dialogs_->messages.front().endsWith(QStringLiteral("frame.png: not enough memory")),
                 qPrintable(dialogs_->messages.front()));
        QVERIFY(!QFile::exists(folder_->filePath(QStringLiteral("frame.png"))));
    }
    QVERIFY(form_->isVisible());
    // With memory back, the same frame composes and saves.
    dialogs_->saveAnswers = {folder_->filePath(QStringLiteral("frame.png"))};
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("Save Successful"));
    QVERIFY(QFile::exists(folder_->filePath(QStringLiteral("frame.png"))));
}

// Out of memory wherever a split gets to, loading the file, composing its frames, copying them for the
// encoding threads or encoding them there, the split still ends, says "not enough memory" or that it split
// the file, and leaves no temporary file; with memory back it splits whole.
void TestMemoryPressure::splitRunningOutOfMemoryEndsAndSaysSo() {
    const QString path = folder_->filePath(QStringLiteral("big.gif"));
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(1024, 1024, 6), path));
    form_->openFiles({path});
    const QString out = folder_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString splitFolder = QDir(out).filePath(QStringLiteral("Split-big.gif"));
    const auto split = [&] {
        dialogs_->messages.clear();
        dialogs_->confirmAnswers << framesmith::ui::Answer::Yes;
        dialogs_->directoryAnswers << out;
        QTest::mouseClick(form_->Button7, Qt::LeftButton);
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        // The split runs beside the window: "Cancel Split" is on until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Button8->isEnabled(), 60000);
        QCOMPARE(dialogs_->messages.size(), 1);
        const QStringList hidden = QDir(splitFolder).entryList(QDir::Hidden | QDir::Files);
        QVERIFY2(std::none_of(hidden.begin(), hidden.end(),
                              [](const QString& name) { return name.startsWith('.'); }),
                 qPrintable(hidden.join(' ')));
    };
    for (int granted = 0; granted < 24; ++granted) {
        {
            const MemoryPressure pressure(granted);
            split();
        }
        const QString& ending = dialogs_->messages.front();
        QVERIFY2(ending == QStringLiteral("Split Successfully") ||
                     ending.contains(QStringLiteral("not enough memory")),
                 qPrintable(QStringLiteral("%1 granted: %2").arg(granted).arg(ending)));
    }
    split();
    QCOMPARE(dialogs_->messages.front(), QStringLiteral("Split Successfully"));
    QCOMPARE(QDir(splitFolder).entryList(QDir::Files).size(), 6);
    QVERIFY(form_->isVisible());
}

QTEST_MAIN(TestMemoryPressure)
#include "tst_memorypressure.moc"
