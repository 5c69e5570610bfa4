#pragma once

namespace framesmith::ui {

// Hands pending window messages to their handlers, so that a long loop on the one thread keeps the window
// painted and lets a cancel command reach its handler.
void ProcessMessages();

// Shows the hourglass for as long as it lives, and gives the cursor back even when the loop ends early.
class HourglassCursor {
  public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

} // namespace framesmith::ui
