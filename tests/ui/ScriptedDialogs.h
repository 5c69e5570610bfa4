#pragma once

#include "Dialogs.h"

#include <QList>
#include <QStringList>

namespace framesmith::testing {

// Dialogs that answer from a script instead of waiting for a user, and record what the window showed.
// A dialog asked for without a scripted answer is recorded in unexpected and answered as cancelled, so the
// test can fail on it instead of hanging.
class ScriptedDialogs : public ui::Dialogs {
  public:
    // Answers, taken from the front.
    QList<QStringList> openAnswers;
    QList<ui::Answer> confirmAnswers;
    QStringList directoryAnswers;
    QStringList saveAnswers;

    // What was shown or asked, in order.
    QStringList messages;
    QStringList errors;
    QStringList confirmations;
    QStringList directoryCaptions;
    QStringList directoryStarts; // the folder each picker opened on
    QStringList unopenedLinks;
    QList<ui::OpenFileRequest> openRequests;
    QList<ui::SaveFileRequest> saveRequests;
    QStringList unexpected;

    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    ui::Answer MessageDlg(QWidget* owner, const QString& text) override;
    QString SelectDirectory(QWidget* owner, const QString& caption, const QString& startFolder) override;
    QStringList OpenFiles(QWidget* owner, const ui::OpenFileRequest& request) override;
    QString SaveFile(QWidget* owner, const ui::SaveFileRequest& request) override;
    void ShowUnopenedLink(QWidget* owner, const QString& url) override;
};

} // namespace framesmith::testing
