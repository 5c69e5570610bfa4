#include "SheetDescription.h"

#include "PrintableText.h"
#include "UnitConst.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace framesmith::imaging {

namespace {

// A name as the messages and frames.json show it: JSON holds only Unicode text, so a {name} from a file name
// that is not UTF-8 keeps its bytes as \xHH and still names the entry frames.json names.
QString text(const std::string& name) {
    return QString::fromStdString(printable(name));
}

QJsonObject rectangle(const PixelBox& box) {
    return {{"x", box.x}, {"y", box.y}, {"w", box.width}, {"h", box.height}};
}

QJsonObject size(int width, int height) {
    return {{"w", width}, {"h", height}};
}

// Whole milliseconds where the delay is (every GIF's), else to the microsecond (APNG's 1/30 s).
double milliseconds(double seconds) {
    // 1/30 s becomes 33333 microseconds and so 33.333, while 0.07 s becomes plain 70.
    return std::round(seconds * 1e6) / 1e3;
}

QJsonObject frameObject(const SheetEntry& entry, const SheetPageDescription& page) {
    // Decided by the box and not by a setting: with 64x64 frames, a box of 0,0,64,64 counts as
    // untrimmed even when trimming is on, and 3,0,61,64 as trimmed.
    const bool trimmed = entry.spriteSource != PixelBox{0, 0, page.sourceWidth, page.sourceHeight};
    return {{"filename", text(entry.filename)},
            {"frame", rectangle(entry.frame)},
            {"rotated", false},
            {"trimmed", trimmed},
            {"spriteSourceSize", rectangle(entry.spriteSource)},
            {"sourceSize", size(page.sourceWidth, page.sourceHeight)},
            {"duration", milliseconds(entry.playedSeconds)}};
}

QJsonObject metaObject(const SheetPageDescription& page) {
    QJsonObject meta{{"app", "https://framesmith.app"},
                     {"version", UnitConst::kVersion},
                     {"image", text(page.image)},
                     {"format", "RGBA8888"},
                     {"size", size(page.width, page.height)},
                     {"scale", "1"}};
    // A lone page leaves the key out instead of writing an empty array.
    if (!page.relatedDescriptions.empty()) {
        QJsonArray related;
        for (const std::string& name : page.relatedDescriptions)
            related.append(text(name));
        meta.insert("related_multi_packs", related);
    }
    return meta;
}

} // namespace

std::string sheetJson(const SheetPageDescription& page) {
    QJsonArray frames;
    for (const SheetEntry* entry : page.entries)
        frames.append(frameObject(*entry, page));
    const QJsonObject document{{"frames", frames}, {"meta", metaObject(page)}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace framesmith::imaging
