#pragma once

namespace framesmith::imaging {

// For a thread that checks a file beside what the user waits for (composing the frame asked for): on two
// cores, at the same priority, a GIF's check made the first jump to the end of a 1080p GIF a third slower.
// At this priority it has only a tenth of a core's share where the cores are busy, and still a whole one
// where they are not. Only advice: where the system refuses, the thread runs as any other.
void yieldToBrowsing();

} // namespace framesmith::imaging
