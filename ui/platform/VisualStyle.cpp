/*
 * Parses a style text into a palette and a stylesheet and applies both to the application. Parsing
 * sorts the lines: palette directives go one by one to applyPaletteLine, which answers with an
 * empty string or a reason, and the rest is joined into the stylesheet. The first bad directive
 * rejects the whole style. Applying does everything that can fail first and touches the
 * application only afterwards.
 */
#include "VisualStyle.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QMetaEnum>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

namespace framesmith::ui {

namespace {

const QString paletteDirective = QStringLiteral("@palette");

// The flag decides, not the number, because keyToValue returns -1 for an unknown name and that
// could pass for a value.
template <class Enum> std::optional<Enum> enumFromName(const QString& name) {
    bool known = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(name.toLatin1().constData(), &known);
    return known ? std::optional<Enum>(static_cast<Enum>(value)) : std::nullopt;
}

// Sets one colour from "[Group:]Role #rrggbb"; the reason when the line is not one.
QString applyPaletteLine(QPalette& palette, const QString& arguments) {
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2)
        return QStringLiteral("expected a colour role and a colour, found \"%1\"").arg(arguments);
    // "Disabled:Text" splits into two parts and "Text" into one, so the last part is the role
    // either way.
    const QStringList groupAndRole = words[0].split(QLatin1Char(':'));
    const QString roleName = groupAndRole.constLast();
    const std::optional<QPalette::ColorRole> role = enumFromName<QPalette::ColorRole>(roleName);
    if (!role)
        return QStringLiteral("unknown colour role \"%1\"").arg(roleName);
    const QColor colour = QColor::fromString(words[1]);
    if (!colour.isValid())
        return QStringLiteral("not a colour: \"%1\"").arg(words[1]);
    // Without a group the colour is set for all groups, so such a line overrides group colours set
    // for the same role on earlier lines.
    if (groupAndRole.size() == 1) {
        palette.setColor(*role, colour);
        return {};
    }
    const std::optional<QPalette::ColorGroup> group = enumFromName<QPalette::ColorGroup>(groupAndRole[0]);
    // The size check turns away names with a second colon, such as "Disabled:Active:Text", whose
    // first part alone would pass as a group.
    if (groupAndRole.size() != 2 || !group)
        return QStringLiteral("unknown colour group in \"%1\"").arg(words[0]);
    palette.setColor(*group, *role, colour);
    return {};
}

} // namespace

VisualStyleParse parseVisualStyle(const QString& text) {
    if (text.trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("the style is empty")};
    VisualStyle style;
    QStringList sheetLines;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        if (!line.startsWith(paletteDirective)) {
            // The untrimmed line is kept, so the stylesheet retains its indentation; trimming
            // serves only to recognise a directive.
            sheetLines << lines[index];
            continue;
        }
        const QString reason = applyPaletteLine(style.palette, line.mid(paletteDirective.size()).trimmed());
        if (!reason.isEmpty())
            return {std::nullopt, QStringLiteral("line %1: %2").arg(index + 1).arg(reason)};
    }
    style.styleSheet = sheetLines.join(QLatin1Char('\n'));
    return {std::move(style), {}};
}

StyleOutcome applyVisualStyle(QApplication& application, const QString& name) {
    QFile resource(QStringLiteral(":/styles/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("The style \"%1\" is not among the program's resources.").arg(name)};
    const VisualStyleParse parsed = parseVisualStyle(QString::fromUtf8(resource.readAll()));
    if (!parsed.style)
        return {false, QStringLiteral("The style \"%1\" cannot be read: %2.").arg(name, parsed.reason)};
    // Fusion draws every control from the palette, so the style's colours show the same on every desktop.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion == nullptr)
        return {false,
                QStringLiteral("The style \"%1\" needs Qt's Fusion style, which is missing.").arg(name)};
    // The application takes ownership of the style object, so it is not deleted here.
    QApplication::setStyle(fusion);
    QApplication::setPalette(parsed.style->palette);
    application.setStyleSheet(parsed.style->styleSheet);
    return {true, {}};
}

} // namespace framesmith::ui
