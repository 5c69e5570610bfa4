#pragma once

class TForm1;

namespace framesmith::ui {

// What the main window keeps between runs in the user's settings (QSettings under the application's names):
// its size and place, the share of each splitter and the folder frames were saved to last. Whatever the
// settings hold is checked before use: a value out of range leaves the designer's.
class WindowMemory {
  public:
    static void restore(TForm1& form);
    static void remember(const TForm1& form);
};

} // namespace framesmith::ui
