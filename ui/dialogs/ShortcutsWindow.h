#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QTableWidget;

namespace framesmith::ui {

// "Keyboard Shortcuts": every command the window has a key for, its name beside its keys as the desktop
// writes them, and the keys of the frame list and the preview. It is made once and hides when closed.
class ShortcutsWindow : public QDialog {
    Q_OBJECT

  public:
    ShortcutsWindow(const QList<QAction*>& commands, QWidget* parent);

    QTableWidget* table() const { return table_; }

  private:
    void addRow(const QString& command, const QString& keys);

    QTableWidget* table_;
};

} // namespace framesmith::ui
