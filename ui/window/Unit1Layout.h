#pragma once

#include <QKeySequence>
#include <QList>

class ClickableImage;
class FramePreview;
class GifDropList;
class QAction;
class QBoxLayout;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

// The keyboard's commands, each a QAction with its keys, made in one place; those the window's state enables.
struct KeyboardCommands {
    QAction* open = nullptr;            // Ctrl+O, as "Open"
    QAction* saveSelected = nullptr;    // Ctrl+S, as "Save Selected Frames"
    QAction* saveAll = nullptr;         // Ctrl+Shift+S, as "Save All Frames"
    QAction* selectAllFiles = nullptr;  // Ctrl+A in the GIF list, as "Select All"
    QAction* selectAllFrames = nullptr; // Ctrl+A in the frame list
    QAction* deleteRows = nullptr;      // Delete in the GIF list, as "Delete Selected"
    QAction* zoomIn = nullptr;          // Ctrl++ and Ctrl+=
    QAction* zoomOut = nullptr;         // Ctrl+-
    QAction* fit = nullptr;             // Ctrl+0
    QAction* actualSize = nullptr;      // Ctrl+1
    QAction* fullScreen = nullptr;      // F11
    QAction* escape = nullptr;          // Escape: out of full screen, and playback stops
    QAction* closeWindow = nullptr;     // Ctrl+W
    QAction* quit = nullptr;            // Ctrl+Q
    QList<QAction*> listed;             // every command with keys, as "Keyboard Shortcuts" lists them
};

// The main window's controls, top to bottom, with the designer's names; Unit1Layout makes them.
struct Unit1Controls {
    GifDropList* ListView1 = nullptr;            // the GIF list: one row per added file, its path in "Path"
    QFrame* Panel3 = nullptr;                    // the command row with the two status lines
    QPushButton* Open = nullptr;                 // "Open"
    QPushButton* Button7 = nullptr;              // "Select All"
    QPushButton* Button4 = nullptr;              // "Delete Selected"
    QPushButton* Button5 = nullptr;              // "Split Selected"
    QPushButton* Button8 = nullptr;              // "Cancel Split"
    QLabel* lblSplitProgressFrameTips = nullptr; // status line of the frame being split
    QLabel* lblSplitProgressGIFTips = nullptr;   // status line of the file being split or looked for
    QProgressBar* ProgressBar1 = nullptr;        // how far the split running has come, over all its files
    QListWidget* ListBox1 = nullptr;             // the frame list: " 1 ", " 2 ", ...
    FramePreview* Panel2 = nullptr;              // the preview area, showing what FormPaint gives it
    QFrame* Panel1 = nullptr;                    // the bottom bar
    QPushButton* Button2 = nullptr;              // "Save Selected Frames"
    QPushButton* Button3 = nullptr;              // "Save All Frames"
    ClickableImage* ImgList = nullptr;           // the drop-down mark that opens PopupMenu1
    QLabel* Label1 = nullptr;                    // the frame total
    QMenu* PopupMenu1 = nullptr;                 // the menu of ImgList
    QAction* OnlineHelp1 = nullptr;              // "Online Help"
    QAction* CheckForUpdate1 = nullptr;          // "Check For Update"
    QAction* About1 = nullptr;                   // "About"
    QAction* SaveAsSpriteSheet1 = nullptr;       // "Save as Sprite Sheet...": the file shown as one atlas
    QAction* KeyboardShortcuts1 = nullptr;       // "Keyboard Shortcuts": the window's keys, listed

    // Beyond the designer's controls: the media controls in the bottom bar and the keyboard's commands.
    QToolButton* previousButton = nullptr; // previous frame, left of the play control
    QToolButton* playButton = nullptr;     // plays and stops
    QToolButton* nextButton = nullptr;     // next frame, right of it
    KeyboardCommands keyboard;

    // The layouts the splitters share out: the window's rows (the GIF list first, the browser row third) and
    // the browser row (the frame list, then the preview).
    QBoxLayout* windowRows = nullptr;
    QBoxLayout* browserRow = nullptr;
};

// The main window's designer file: the controls with their designer names, captions, sizes and places, its
// menu, keyboard shortcuts and tab order. What they do is connected by the window that owns them.
class Unit1Layout {
  public:
    // Lays out form, which has no controls yet, into controls, and centres it on the desktop.
    Unit1Layout(QWidget& form, Unit1Controls& controls);

    // Keeps the status lines along the bottom of the command row and as wide as it; after each resize of it.
    static void placeStatusLines(const Unit1Controls& controls);
    // Keeps the command row's buttons in reach however narrow the window; after each resize of the row.
    static void placeCommandButtons(const Unit1Controls& controls);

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

    QWidget& form_;
    Unit1Controls& controls_;
};
