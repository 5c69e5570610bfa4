#pragma once

#include "Dialogs.h"
#include "FrameSaver.h"
#include "FrameStep.h"

#include "Guid.h"
#include "Image.h"
#include "ImagingError.h"
#include "Playback.h"
#include "PlaybackClock.h"
#include "RunReport.h"
#include "SaveJob.h"
#include "ShownFile.h"
#include "SourceFiles.h"
#include "Unit1Layout.h"
#include "WindowSplit.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace framesmith::ui {
class FrameBrowser;
}

// The main window: the GIF list, the frame browser with its preview, the split and export commands, and the
// working state those commands share. Unit1Layout makes its controls; each handler gathers what the user
// chose, hands the work to the GIF list, the FrameBrowser or the FrameSaver, and reports the outcome.
class TForm1 : public QWidget, public Unit1Controls {
    Q_OBJECT

  public:
    // dialogs must outlive the window.
    explicit TForm1(framesmith::ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The window the "About" menu item shows; the start-up creates it after this one.
    void setAboutWindow(QWidget* aboutWindow);

    // Working state shared by the commands.
    // The file last loaded, or none, and the frame last chosen in ListBox1.
    const framesmith::ui::ShownFile& shownFile() const { return shown_; }
    framesmith::ui::ShownFile& shownFile() { return shown_; }
    bool SplitCancelled = false;               // set by "Cancel Split", read as the split ends
    framesmith::imaging::Guid PngEncoderClsid; // all zero when no PNG encoder was found
    QString LastSaveFolder;                    // where frames were saved last; empty until then
    // Where each dialog was left, to open there the next time; empty until then.
    QString LastOpenFolder;           // the folder of the files opened last
    QString LastSplitFolder;          // the output folder of the split before
    QString LastSelectedFramesFolder; // where "Save Selected Frames" put several frames
    QString LastSaveAllFolder;        // where "Save All Frames" put them
    QString LastSheetFolder;          // where "Save as Sprite Sheet..." put its sheet

    // The designer's dialogs; its controls are Unit1Controls'.
    framesmith::ui::OpenFileRequest OpenDialog1; // the open dialog of "Open"
    framesmith::ui::SaveFileRequest SaveDialog1; // the save dialog of "Save Selected Frames"

    // Handlers.
    void FormCreate();     // once, when the window is made: dialog filters, PNG encoder, empty image
    void FormShow();       // each showing: the caption
    void FormDestroy();    // once, when the window goes: lets the file shown go
    void FormPaint();      // the active frame into Panel2, after each change of it
    void OpenClick();      // "Open": appends the chosen files as rows and loads the first
    void Button7Click();   // "Select All"
    void Button4Click();   // "Delete Selected", after a Yes
    void ListView1Click(); // click on the GIF list: loads the lowest selected row
    void ListBox1Click();  // click or keyboard move in the frame list: previews the focused frame
    void Button5Click();   // "Split Selected": every selected file into its own Split- folder
    void Button8Click();   // "Cancel Split", after a Yes: the running split stops before its next frame

    // Moves to another frame of the file shown, as the frame list's keys do (Left, Right, the wheel, ...).
    void stepFrames(framesmith::ui::FrameStep step);
    void Button2Click();         // "Save Selected Frames": one through the save dialog, several into a folder
    void Button3Click();         // "Save All Frames": 1.png, 2.png, ... into a folder
    void ImgListClick();         // click on the drop-down mark: PopupMenu1 at the cursor
    void OnlineHelp1Click();     // "Online Help": the user guide
    void CheckForUpdate1Click(); // "Check For Update": the product page
    void About1Click();          // "About": shows the About window without blocking this one
    void SaveAsSpriteSheet1Click(); // "Save as Sprite Sheet...": the file shown, into a folder chosen
    void KeyboardShortcuts1Click(); // "Keyboard Shortcuts": shows their list without blocking this window
    void toggleFullScreen();        // F11
    void leaveFullScreenOrStop();   // Escape: out of full screen, and playback stops

    // Takes the size, the splitters and the last folder of the run before from the user's settings, and
    // keeps them there when the window closes; without it the window neither reads nor writes them.
    void rememberBetweenRuns();

    // Plays the loaded animation from the frame shown, or stops it where it is (Space, the play control).
    void togglePlayback();
    bool playing() const;
    // Times playback by clock instead of the window's own timer; clock must outlive the window.
    void usePlaybackClock(framesmith::ui::PlaybackClock& clock);

    // Adds paths as rows, as "Open" does, and loads the first of them: the files chosen in the open dialog,
    // those the program was started with or dropped on the preview. A file listed already is chosen where
    // it is rather than listed twice.
    void openFiles(const QStringList& paths);

    // Makes the file at path the current image and lists its frames; the failure when it gave no image. A big
    // GIF is shown before the codes of its later frames are followed, which goes on beside browsing.
    framesmith::imaging::Status LoadGifFrames(const QString& path);
    // A split, "Save All Frames" or a sprite sheet is being written.
    bool jobRunning() const { return split_ || save_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // During a split the window stays until the run has stopped at its next frame, then closes.
    void closeEvent(QCloseEvent* event) override;
    // Keeps the status lines as wide as the command row, and takes Space in the lists for playback.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Space where no control takes it: playback.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Applies the check that the load of a big file left running, waiting for it if need be: a bad code it
    // found cuts the frame list short there and is reported in the status line, as at any load. The
    // commands that act on every frame call it first; otherwise it runs once the check is done.
    void finishLoading();
    // Every signal the window answers, connected here and nowhere else.
    void connectHandlers();
    void connectCommands();
    void connectKeyboard();
    // Every enable decision in one place, from the window's state: a running split takes the other commands
    // away, an empty list those on files, a file without frames those on frames.
    void updateActions();
    // After the last row is gone: no file, no frames, the program's name alone in the title.
    void showNoFile();
    void startSplit(const QStringList& paths, const QString& outputFolder);
    // Runs job, the other commands off meanwhile, and says how it went: successText when all was saved.
    void startSave(framesmith::ui::SaveJob* job, const QString& successText);
    framesmith::ui::RunReport unencodableReport(const QString& folder, const QStringList& names) const;
    // Gives the system back what a split or a save held, once it is deleted.
    void returnMemoryOnceGone(QObject& job);
    // Once the split's files are done with: the file split last is shown and the run's end told.
    void splitEnded();
    void stopPlayback();
    // Hands url to the desktop; when no program takes it, the user is shown the address to copy.
    void openLink(const QString& url);
    void playbackShows(std::uint32_t frameIndex, const QImage& frame);
    void playbackEnded(const QString& reason);
    void showReadout(std::optional<std::uint32_t> frameIndex);
    void showComposedFrame(std::uint32_t frameIndex, const QImage& frame);
    void reportFrameNotComposed(std::uint32_t frameIndex, const QString& reason);
    void showFrame(std::uint32_t frameIndex);
    // The targets of "Save Selected Frames"; none when the user cancelled the dialog.
    std::vector<framesmith::ui::FrameSaver::Target> targetThroughDialog(std::uint32_t frameIndex);
    std::vector<framesmith::ui::FrameSaver::Target> targetsByLabel(const std::vector<std::uint32_t>& frames);
    // Where a folder picker of frames opens: where it was left, else where frames were saved last.
    QString framesFolderStart(const QString& pickersOwn) const;

    framesmith::ui::Dialogs& dialogs_;
    framesmith::ui::ShownFile shown_;
    QPointer<QWidget> aboutWindow_;
    QPointer<QWidget> shortcutsWindow_;                  // made at its first showing
    std::unique_ptr<framesmith::ui::WindowSplit> split_; // the split running, or none
    std::unique_ptr<framesmith::ui::SaveJob> save_; // "Save All Frames" or a sprite sheet running, or none
    bool closeAfterSplit_ = false;
    bool rememberBetweenRuns_ = false;
    // ListBox1's items, their thumbnails and the frames the preview waits for.
    framesmith::ui::FrameBrowser* frameBrowser_ = nullptr;
    QTimer* loadCheckTimer_ = nullptr; // looks for the end of the check finishLoading() applies
    framesmith::ui::TimerClock playbackTimer_;
    framesmith::ui::Playback* playback_ = nullptr;
    framesmith::imaging::SourceFiles runSources_; // the files of the split running or last run
    // Never over one of runSources_ or the file shown.
    framesmith::ui::FrameSaver frameSaver_{shown_.image(), PngEncoderClsid, runSources_};
};
