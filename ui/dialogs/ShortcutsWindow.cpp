/*
 * Fills a read-only table of two columns, all within the constructor: first the given commands,
 * then the browsing keys from WindowTexts. The rows hold copies of the texts, so a shortcut
 * changed later does not show up here.
 */
#include "ShortcutsWindow.h"

#include "WindowTexts.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace framesmith::ui {

namespace {

constexpr QSize windowSize(360, 400);

// Two shortcuts read as "Ctrl+S, F2"; a command without any gives an empty string.
QString keysOf(const QAction& command) {
    QStringList keys;
    for (const QKeySequence& key : command.shortcuts())
        keys << key.toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral(", "));
}

} // namespace

ShortcutsWindow::ShortcutsWindow(const QList<QAction*>& commands, QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(0, 2, this)) {
    setWindowTitle(QString::fromLatin1(WindowTexts::shortcutsItem));
    resize(windowSize);
    table_->setHorizontalHeaderLabels({QString::fromLatin1(WindowTexts::shortcutsCommandColumn),
                                       QString::fromLatin1(WindowTexts::shortcutsKeysColumn)});
    table_->verticalHeader()->hide();
    // The names take whatever width the keys leave over.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setShowGrid(false);
    // The "&" marking a menu mnemonic is removed from a copy of the text: "&Open" is listed as
    // "Open", and the action keeps its own.
    for (const QAction* command : commands)
        addRow(command->text().remove(QLatin1Char('&')), keysOf(*command));
    // Taken by the lists and the preview themselves, not by commands.
    for (const auto& [keys, command] : WindowTexts::browsingKeys)
        addRow(QString::fromLatin1(command), QString::fromLatin1(keys));
    auto* column = new QVBoxLayout(this);
    column->addWidget(table_);
}

// The old row count is the index of the new last row. The table owns the items.
void ShortcutsWindow::addRow(const QString& command, const QString& keys) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(command));
    table_->setItem(row, 1, new QTableWidgetItem(keys));
}

} // namespace framesmith::ui
