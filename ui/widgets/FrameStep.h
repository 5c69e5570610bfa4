#pragma once

#include <optional>

class QKeyEvent;
class QWheelEvent;

namespace framesmith::ui {

// A move through the frames of the file shown, as image viewers bind it to keys and to the wheel.
enum class FrameStep { Previous, Next, First, Last, PageBack, PageForward };

// The move a key stands for over the frame list or the preview; none for other keys or with modifiers, which
// belong to the zoom and selection shortcuts.
std::optional<FrameStep> frameStepForKey(const QKeyEvent& key);
// A plain turn of the wheel: down or away from the user steps on. With Ctrl the wheel zooms instead.
std::optional<FrameStep> frameStepForWheel(const QWheelEvent& wheel);

// The frame a step leads to from current among frameCount frames, a page being pageSize frames; steps stop at
// the first and last frame rather than wrapping, as the list's own keys do.
int frameAfterStep(FrameStep step, int current, int frameCount, int pageSize);

} // namespace framesmith::ui
