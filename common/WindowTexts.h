#pragma once

// The texts the main window and its parts show in status lines, boxes, dialogs and tool tips. Users and their
// scripts know them as they are: spelling and spacing included, they do not change.
namespace framesmith::WindowTexts {

// Boxes and dialogs.
inline constexpr char noRowSelectedText[] = "please select item!";
inline constexpr char confirmDeleteText[] = "Delete selected item?";
inline constexpr char confirmSplitText[] = "Split selected item?";
inline constexpr char confirmCancelText[] = "Cancel Split?";
inline constexpr char confirmCloseDuringSplitText[] = "A split is running. Stop it and close?";
inline constexpr char selectDirectoryCaption[] = "Select Directory";
inline constexpr char splitDoneText[] = "Split Successfully";
inline constexpr char splitCancelledText[] = "Split Cancel";
inline constexpr char noFrameSelectedText[] = "please select one frame";
inline constexpr char saveDoneText[] = "Save Successful";
inline constexpr char nothingToSaveText[] = "Nothing was saved: no animation with frames is loaded.";
// Asked once before a save replaces files: how many of its files exist, and the folder in native separators.
inline constexpr char replaceFilesText[] = "%1 of these files exist in %2. Replace them?";
inline constexpr char replaceFileText[] = "1 of these files exists in %1. Replace it?";
inline constexpr char nothingSavedText[] = "Nothing was saved.";
// When no browser or mail program took a link: the address, to be copied by hand.
inline constexpr char linkNotOpenedText[] = "No program on this desktop opened the address:\n%1";
inline constexpr char copyAddressText[] = "Copy address";
// Every animation the engine reads first, so that none stays hidden; then each format on its own, GIF as it
// always was.
// Its first entry lists every file the engine reads as an animation; drops and folders are taken by it too.
inline constexpr char openFilter[] =
    "Animations|*.gif;*.webp;*.png;*.apng;*.avif;*.mp4;*.m4v;*.mov;*.webm;*.mkv|GIF File|*.gif|WebP "
    "File|*.webp|"
    "Animated PNG|*.png;*.apng|AVIF File|*.avif|Video|*.mp4;*.m4v;*.mov;*.webm;*.mkv";
inline constexpr char saveFilter[] = "PNG|*.png";
inline constexpr char saveSpriteSheetItem[] = "Save as Sprite Sheet...";
inline constexpr char sheetSavedText[] = "Sprite sheet saved to %1";

// Status lines and the frame total.
inline constexpr char missingFileSuffix[] = " does not exist";
inline constexpr char frameTotalText[] = "Total %1 Frames";
inline constexpr char splitProgressText[] = "Split Progress:%1/%2   %3";
inline constexpr char frameProgressText[] = "%1/%2Frame";
// A file's status in the GIF list after a split: its frames written, or why it fell short.
inline constexpr char framesWrittenText[] = "%1 frames written";
inline constexpr char statusColumnText[] = "Status";
inline constexpr char readingProgressText[] = "Reading frames: %1/%2";
// The file, the frame's number and why it could not be composed.
inline constexpr char frameMissingText[] = "%1: frame %2: %3";

// Tool tips of the preview, the frame total and the play control.
inline constexpr char readoutText[] = "Frame %1 of %2, %3 x %4, delay %5 s";
inline constexpr char playedDelayText[] = " (played as %1 s)";
// The line in the preview's corner: the frame's number, its delay and the animation's size ("\xB7" is "·").
inline constexpr char visibleReadoutText[] = "Frame %1 / %2 \xB7 %3 ms \xB7 %4x%5";
inline constexpr char playText[] = "Play (Space)";
inline constexpr char stopText[] = "Stop (Space)";
inline constexpr char previousFrameText[] = "Previous frame (Left)";
inline constexpr char nextFrameText[] = "Next frame (Right)";
// What the empty preview says to a first look.
inline constexpr char emptyPreviewText[] = "Open or drop animations here";

// The keyboard's commands, as the menu and the "Keyboard Shortcuts" window name them.
inline constexpr char shortcutsItem[] = "Keyboard Shortcuts";
inline constexpr char shortcutsCommandColumn[] = "Command";
inline constexpr char shortcutsKeysColumn[] = "Keys";
inline constexpr char openCommandText[] = "Open";
inline constexpr char saveSelectedCommandText[] = "Save Selected Frames";
inline constexpr char saveAllCommandText[] = "Save All Frames";
inline constexpr char selectAllFilesCommandText[] = "Select all files (in the GIF list)";
inline constexpr char selectAllFramesCommandText[] = "Select all frames (in the frame list)";
inline constexpr char deleteCommandText[] = "Delete selected files (in the GIF list)";
inline constexpr char zoomInCommandText[] = "Zoom in";
inline constexpr char zoomOutCommandText[] = "Zoom out";
inline constexpr char fitCommandText[] = "Fit to the preview";
inline constexpr char actualSizeCommandText[] = "Actual size";
inline constexpr char fullScreenCommandText[] = "Full screen";
inline constexpr char escapeCommandText[] = "Leave full screen, stop playback";
inline constexpr char closeCommandText[] = "Close the window";
inline constexpr char quitCommandText[] = "Quit";
struct BrowsingKey {
    const char* keys;
    const char* command;
};
inline constexpr BrowsingKey browsingKeys[] = {
    {"Space", "Play or stop"},
    {"Left, Right", "Previous or next frame"},
    {"Home, End", "First or last frame"},
    {"Page Up, Page Down", "Frames a page back or on"},
    {"Up, Down, Return", "Show another file (in the GIF list)"},
};

// The window's title: the file shown, then the program.
inline constexpr char titleWithFileText[] = "%1 - %2";
// Save As for one frame suggests the file's name and the frame's number.
inline constexpr char frameFileNameText[] = "%1-%2.png";

} // namespace framesmith::WindowTexts
