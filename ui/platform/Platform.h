#pragma once

namespace framesmith::ui {

// Hands pending window messages to their handlers, so that a long loop on the one thread keeps the window
// painted and lets a cancel command reach its handler.
void ProcessMessages();

// Lets the allocator keep the small buffers a split frees after every frame for the next frame, instead of
// handing them back to the system and faulting them in again, while each canvas goes back to the system as
// soon as it is freed. Process-wide; nothing to do where the C library is not glibc.
void KeepFreedMemoryForReuse();
// Gives the memory freed since to the system, once a run that needed much of it has ended or a file shown is
// let go.
void ReturnFreedMemory();

// Shows the hourglass for as long as it lives, and gives the cursor back even when the loop ends early.
class HourglassCursor {
  public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

} // namespace framesmith::ui
