/*
 * Chooses one status line for a loaded file: a failed load comes before damage, and damage before
 * warnings.
 */
#include "LoadReport.h"

#include "PrintableText.h"

#include <QStringList>

namespace framesmith::ui {

QString loadStatusLine(const QString& path, const imaging::Status& loaded, const imaging::Image& image) {
    const QString file = printable(path);
    if (!loaded)
        return QStringLiteral("%1: %2").arg(file, QString::fromStdString(loaded.message()));
    if (const std::optional<imaging::Damage> damage = image.damage())
        return QStringLiteral("%1: %2").arg(file, QString::fromStdString(damage->message()));
    QStringList warnings;
    for (const std::string& warning : image.warnings())
        warnings << QString::fromStdString(warning);
    if (warnings.isEmpty())
        return {};
    // Both arguments go in at once, so a %2 in the file name stays as it is. Warnings a and b end
    // as "a; b".
    return QStringLiteral("%1: warning: %2").arg(file, warnings.join(QStringLiteral("; ")));
}

} // namespace framesmith::ui
