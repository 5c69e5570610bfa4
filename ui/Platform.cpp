#include "Platform.h"

#include <QApplication>
#include <QCursor>

namespace framesmith::ui {

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

HourglassCursor::HourglassCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

HourglassCursor::~HourglassCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace framesmith::ui
