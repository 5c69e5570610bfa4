#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QToolButton;
class QWidget;
class TForm1;

// The keyboard's commands, each a QAction with its keys, made in one place; those the window's state enables.
struct KeyboardCommands {
    QAction* open = nullptr;            // Ctrl+O, as "Open"
    QAction* saveSelected = nullptr;    // Ctrl+S, as "Save Selected Frames"
    QAction* saveAll = nullptr;         // Ctrl+Shift+S, as "Save All Frames"
    QAction* selectAllFiles = nullptr;  // Ctrl+A in the GIF list, as "Select All"
    QAction* selectAllFrames = nullptr; // Ctrl+A in the frame list
    QAction* deleteRows = nullptr;      // Delete in the GIF list, as "Delete Selected"
    QList<QAction*> listed;             // every command with keys, as "Keyboard Shortcuts" lists them
};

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
    const KeyboardCommands& keyboardCommands() const { return commands_; }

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
    void createMenu();
    void createZoomActions();
    void createWindowActions();
    // A command with its name and keys on owner; listed in "Keyboard Shortcuts".
    QAction* addCommand(QWidget& owner, const char* name, const QList<QKeySequence>& keys,
                        Qt::ShortcutContext context = Qt::WindowShortcut);
    void arrangeTabOrder();
    void connectEvents();

    TForm1& form_;
    QToolButton* playButton_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    KeyboardCommands commands_;
};
