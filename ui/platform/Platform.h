#pragma once

namespace framesmith::ui {

// Lets the allocator keep the small buffers a split frees after every frame for the next frame, instead of
// handing them back to the system and faulting them in again, while each canvas goes back to the system as
// soon as it is freed. Process-wide; nothing to do where the C library is not glibc.
void KeepFreedMemoryForReuse();
// Gives the memory freed since to the system, once a run that needed much of it has ended or a file shown is
// let go.
void ReturnFreedMemory();

} // namespace framesmith::ui
