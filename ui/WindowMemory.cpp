/*
 * Carries the main window's geometry, its splitter proportions and the last save folder from one
 * run to the next through QSettings. Saving and restoring walk the same splitter table, so keys
 * and item places agree. A stored value that is missing or unusable leaves the form as it was.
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
    int first;
    int second;
};
constexpr std::array splitters{Splitter{"window/gifListAndBrowser", 0, 2},
                               Splitter{"window/frameListAndPreview", 0, 1}};
// Stretch factors are the shares' pixel sizes: no screen is larger.
constexpr int largestShare = 100000;

// The index follows the table's order: 0 is the window's own layout, 1 the layout nested as its
// third item. The form must therefore be laid out before this is called.
QBoxLayout* splitterLayout(const TForm1& form, std::size_t splitter) {
    auto* window = qobject_cast<QBoxLayout*>(form.layout());
    if (window == nullptr || splitter == 0)
        return window;
    return qobject_cast<QBoxLayout*>(window->itemAt(2)->layout());
}

} // namespace

void WindowMemory::restore(TForm1& form) {
    const QSettings settings;
    form.restoreGeometry(settings.value("window/geometry").toByteArray());
    for (std::size_t index = 0; index < splitters.size(); ++index) {
        const QVariantList shares = settings.value(splitters[index].key).toList();
        QBoxLayout* layout = splitterLayout(form, index);
        if (layout == nullptr || shares.size() != 2)
            continue;
        // Text that is no number reads as 0 and fails the range check. Shares of 300 and 700 give
        // a 3:7 split; 0 and 700 change neither side.
        const int first = shares[0].toInt();
        const int second = shares[1].toInt();
        if (first < 1 || second < 1 || first > largestShare || second > largestShare)
            continue;
        layout->setStretch(splitters[index].first, first);
        layout->setStretch(splitters[index].second, second);
    }
    // An empty path is ruled out first because QDir would take it for the current directory, which
    // exists.
    const QString folder = settings.value("folders/lastSave").toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        form.LastSaveFolder = folder;
}

void WindowMemory::remember(const TForm1& form) {
    QSettings settings;
    settings.setValue("window/geometry", form.saveGeometry());
    for (std::size_t index = 0; index < splitters.size(); ++index) {
        const QBoxLayout* layout = splitterLayout(form, index);
        if (layout != nullptr)
            settings.setValue(splitters[index].key, QVariantList{layout->stretch(splitters[index].first),
                                                                 layout->stretch(splitters[index].second)});
    }
    settings.setValue("folders/lastSave", form.LastSaveFolder);
}

} // namespace framesmith::ui
