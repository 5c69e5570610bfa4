/*
 * Turns key presses and wheel turns into named moves, and a move into a frame index. The two event
 * functions give no move when the event is not theirs, and frameAfterStep does the arithmetic;
 * nothing is kept between calls.
 */
#include "FrameStep.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

namespace framesmith::ui {

std::optional<FrameStep> frameStepForKey(const QKeyEvent& key) {
    // Qt sets KeypadModifier for keys of the numeric keypad, so it is masked out and those keys
    // still step.
    if (key.modifiers() & ~Qt::KeypadModifier)
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return FrameStep::Previous;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return FrameStep::Next;
    case Qt::Key_Home:
        return FrameStep::First;
    case Qt::Key_End:
        return FrameStep::Last;
    case Qt::Key_PageUp:
        return FrameStep::PageBack;
    case Qt::Key_PageDown:
        return FrameStep::PageForward;
    default:
        return std::nullopt;
    }
}

std::optional<FrameStep> frameStepForWheel(const QWheelEvent& wheel) {
    const int turn = wheel.angleDelta().y();
    if (wheel.modifiers() != Qt::NoModifier || turn == 0)
        return std::nullopt;
    // Only the sign counts: -120 and -15 both give a single Next.
    return turn < 0 ? FrameStep::Next : FrameStep::Previous;
}

int frameAfterStep(FrameStep step, int current, int frameCount, int pageSize) {
    if (frameCount <= 0)
        return -1;
    const int page = std::max(1, pageSize);
    int target = current;
    switch (step) {
    case FrameStep::Previous:
        target = current - 1;
        break;
    case FrameStep::Next:
        target = current + 1;
        break;
    case FrameStep::First:
        target = 0;
        break;
    case FrameStep::Last:
        target = frameCount - 1;
        break;
    case FrameStep::PageBack:
        target = current - page;
        break;
    case FrameStep::PageForward:
        target = current + page;
        break;
    }
    // Of 10 frames, a page of 4 forward from 8 aims at 12 and ends at 9.
    return std::clamp(target, 0, frameCount - 1);
}

} // namespace framesmith::ui
