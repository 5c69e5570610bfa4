#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace framesmith::ui {

// The answer of a confirmation box; only Yes counts as consent, closing the box counts as No.
enum class Answer { Yes, No };

// What an open-file dialog is asked to offer. Filters are written as "Description|*.ext" pairs.
struct OpenFileRequest {
    QString filter;
    bool allowMultipleFiles = true;
    QString startFolder; // where the dialog opens; the desktop's choice when empty
};

// What a save-file dialog is asked to offer; defaultSuffix is appended to a name typed without one, and the
// dialog opens on suggestedPath's folder with its name filled in when there is one.
struct SaveFileRequest {
    QString filter;
    QString defaultSuffix;
    QString suggestedPath;
};

// Every dialog the windows show goes through here, so that the program gets the desktop's dialogs and the
// tests get scripted answers without a window popping up.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A plain box with the text and an OK button.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;
    // A box with the text and a critical icon, for something that went wrong before any window could say it.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;
    // A confirmation box with the buttons Yes and No.
    virtual Answer MessageDlg(QWidget* owner, const QString& text) = 0;
    // The chosen folder's absolute path, or an empty string when the user cancelled. The dialog opens on
    // startFolder (the desktop's choice when empty); a new folder can be made from the dialog.
    virtual QString SelectDirectory(QWidget* owner, const QString& caption, const QString& startFolder) = 0;
    // The chosen files' absolute paths in the dialog's order; empty when the user cancelled.
    virtual QStringList OpenFiles(QWidget* owner, const OpenFileRequest& request) = 0;
    // The chosen file's absolute path, or an empty string when the user cancelled.
    virtual QString SaveFile(QWidget* owner, const SaveFileRequest& request) = 0;
    // Says that no program took the link at url, with the address to select or copy by hand.
    virtual void ShowUnopenedLink(QWidget* owner, const QString& url) = 0;
};

} // namespace framesmith::ui
