#pragma once

#include "Dialogs.h"

#include <QDialog>

class QLabel;

// The About window: product name, version, copyright line and links to the maker's pages and support mail.
// It lives as long as the main window; closing it only hides it.
class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    // dialogs, which say when a link found no program to open it, must outlive the window.
    explicit TfrmAbout(framesmith::ui::Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* Image1;         // the 128 x 128 product icon
    QLabel* lblProductName; // product name; opens the product page
    QLabel* lblVersion;     // "Version: ..."
    QLabel* lblCopyright;   // the maker's copyright line
    QLabel* lblAbout;       // "About: " and the company page; opens it
    QLabel* lblSupport;     // "Support: " and the support page; opens it
    QLabel* lblEmail;       // the support address; opens the mail link

    void FormShow();            // each showing: the six label texts
    void lblProductNameClick(); // click on the product name: the product page
    void lblAboutClick();       // click on the "About: " line: the company page
    void lblSupportClick();     // click on the "Support: " line: the support page
    void lblEmailClick();       // click on the support address: a mail to it

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* addLabel(int height, int pixelSize);
    void makeClickable(QLabel* label);
    void centreOnOwner();
    void runClickHandler(const QObject* label);
    void openLink(const QString& url);

    framesmith::ui::Dialogs& dialogs_;
    const QObject* pressedLabel_ = nullptr;
};
