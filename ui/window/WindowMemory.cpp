/*
 * Carries a window's geometry, splitter shares and dialog folders over from one run to the next
 * through QSettings. Two tables drive both directions: each entry pairs a settings key with a
 * pointer to member, so restoring and remembering walk the same entries and cannot disagree about
 * a key. The form's two layouts must exist before either call, since their pointers are followed
 * unchecked.
 */
#include "WindowMemory.h"

#include "Unit1.h"

#include <QBoxLayout>
#include <QDir>
#include <QSettings>
#include <QVariant>

#include <array>

namespace framesmith::ui {

namespace {

// Each splitter as the layout whose stretching items it shares and those items' places in it.
struct Splitter {
    const char* key;
    QBoxLayout* Unit1Controls::*layout;
    int first;
    int second;
};
// In windowRows the command row sits at place 1 and keeps its fixed height, so the pair shared out
// is 0 and 2.
constexpr std::array splitters{Splitter{"window/gifListAndBrowser", &Unit1Controls::windowRows, 0, 2},
                               Splitter{"window/frameListAndPreview", &Unit1Controls::browserRow, 0, 1}};
// Each dialog's folder and the key it is kept under.
struct RememberedFolder {
    const char* key;
    QString TForm1::*folder;
};
const std::array rememberedFolders{
    RememberedFolder{"folders/lastSave", &TForm1::LastSaveFolder},
    RememberedFolder{"folders/open", &TForm1::LastOpenFolder},
    RememberedFolder{"folders/split", &TForm1::LastSplitFolder},
    RememberedFolder{"folders/saveSelected", &TForm1::LastSelectedFramesFolder},
    RememberedFolder{"folders/saveAll", &TForm1::LastSaveAllFolder},
    RememberedFolder{"folders/spriteSheet", &TForm1::LastSheetFolder},
};
// Stretch factors are the shares' pixel sizes: no screen is larger.
constexpr int largestShare = 100000;

} // namespace

void WindowMemory::restore(TForm1& form) {
    const QSettings settings;
    form.restoreGeometry(settings.value("window/geometry").toByteArray());
    for (const Splitter& splitter : splitters) {
        // A key not yet stored gives an empty list, so a first run keeps the stretches 163 to 201
        // and 89 to 527 set by Unit1Layout.
        const QVariantList shares = settings.value(splitter.key).toList();
        QBoxLayout* layout = form.*splitter.layout;
        if (shares.size() != 2)
            continue;
        const int first = shares[0].toInt();
        const int second = shares[1].toInt();
        // Text that is no number reads as 0 and fails here too. One bad share drops the pair: 300
        // and 0 changes neither stretch.
        if (first < 1 || second < 1 || first > largestShare || second > largestShare)
            continue;
        layout->setStretch(splitter.first, first);
        layout->setStretch(splitter.second, second);
    }
    // A folder gone since is left to the desktop's choice.
    for (const RememberedFolder& remembered : rememberedFolders) {
        // The empty check is needed because QDir takes an empty path as the current directory,
        // which would pass as existing.
        const QString folder = settings.value(remembered.key).toString();
        if (!folder.isEmpty() && QDir(folder).exists())
            form.*remembered.folder = folder;
    }
}

void WindowMemory::remember(const TForm1& form) {
    QSettings settings;
    settings.setValue("window/geometry", form.saveGeometry());
    for (const Splitter& splitter : splitters) {
        const QBoxLayout* layout = form.*splitter.layout;
        settings.setValue(splitter.key,
                          QVariantList{layout->stretch(splitter.first), layout->stretch(splitter.second)});
    }
    for (const RememberedFolder& remembered : rememberedFolders)
        settings.setValue(remembered.key, form.*remembered.folder);
}

} // namespace framesmith::ui
