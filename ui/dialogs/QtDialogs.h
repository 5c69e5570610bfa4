#pragma once

#include "Dialogs.h"

namespace framesmith::ui {

// The desktop's own dialogs and message boxes.
class QtDialogs : public Dialogs {
  public:
    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    Answer MessageDlg(QWidget* owner, const QString& text) override;
    QString SelectDirectory(QWidget* owner, const QString& caption, const QString& startFolder) override;
    QStringList OpenFiles(QWidget* owner, const OpenFileRequest& request) override;
    QString SaveFile(QWidget* owner, const SaveFileRequest& request) override;
    void ShowUnopenedLink(QWidget* owner, const QString& url) override;
};

// "GIF File|*.gif|All|*.*" as Qt's file dialogs write it: "GIF File (*.gif);;All (*.*)".
QString qtNameFilters(const QString& pipeSeparatedFilter);

} // namespace framesmith::ui
