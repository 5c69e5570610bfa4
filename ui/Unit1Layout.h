#pragma once

class QAction;
class QToolButton;
class QWidget;
class TForm1;

// The main window's designer file: TForm1's controls with their designer names, captions, sizes and places,
// its menu, keyboard shortcuts and tab order, and the controls' events bound to the form's handlers.
class Unit1Layout {
  public:
    // Lays out form, which has no controls yet, and centres it on the desktop.
    explicit Unit1Layout(TForm1& form);

    // What the handlers reach beyond the designer's controls.
    QToolButton* playButton() const { return playButton_; }
    QToolButton* previousButton() const { return previousButton_; }
    QToolButton* nextButton() const { return nextButton_; }
    QAction* openAction() const { return openAction_; }             // Ctrl+O, as "Open"
    QAction* deleteRowsAction() const { return deleteRowsAction_; } // Delete in the GIF list

    // Keeps the status lines along the bottom of the command row and as wide as it; after each resize of it.
    static void placeStatusLines(TForm1& form);
    // Keeps the command row's buttons in reach however narrow the window; after each resize of the row.
    static void placeCommandButtons(TForm1& form);

  private:
    void createControls();
    void createGifList();
    void createFrameListAndPreview();
    QWidget* createCommandRow();
    QWidget* createBottomBar();
    void createActions();
    void createZoomActions();
    void arrangeTabOrder();
    void connectEvents();

    TForm1& form_;
    QToolButton* playButton_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* deleteRowsAction_ = nullptr;
};
