#pragma once

#include <QPalette>
#include <QString>

#include <optional>

class QApplication;

namespace framesmith::ui {

// A look of the whole program: the palette and a Qt stylesheet, carried together in one resource.
struct VisualStyle {
    QPalette palette;
    QString styleSheet;
};

// A parsed style, or why the text is not one.
struct VisualStyleParse {
    std::optional<VisualStyle> style;
    QString reason;
};

// Whether a style was applied and, when not, why.
struct StyleOutcome {
    bool applied = false;
    QString reason;
};

// Style text: lines "@palette [Group:]Role #rrggbb" (QPalette's names, e.g. "Disabled:Text") set palette
// colours; every other line belongs to the stylesheet.
VisualStyleParse parseVisualStyle(const QString& text);

// Applies the style carried in the resources under :/styles/<name>. When it cannot be applied the application
// keeps the look it had, so start-up can go on with Qt's default one.
StyleOutcome applyVisualStyle(QApplication& application, const QString& name);

} // namespace framesmith::ui
