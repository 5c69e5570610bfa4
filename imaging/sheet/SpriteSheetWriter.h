#pragma once

#include "Canvas.h"
#include "FrameTrim.h"
#include "ImagingError.h"
#include "SheetDescription.h"
#include "SheetPlan.h"
#include "SheetSettings.h"
#include "SourceFiles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace framesmith::imaging {

// A write that failed, and where.
struct SheetWriteProblem {
    std::filesystem::path target;
    Status status;
};

// Packs frames into sheet pages as they are composed, holding one page canvas at a time: frames go in rows
// (shelves) as wide as the plan's columns, each trimmed or whole; a frame that no longer fits writes the page
// out and starts the next one. finish() writes the last page and every page's description into folder.
class SpriteSheetWriter {
  public:
    // The plan must be for at least as many frames as will be added, of the size of every frame; sources
    // guards against writing over a file being read.
    SpriteSheetWriter(std::filesystem::path folder, const SheetSettings& settings, SheetPlan plan,
                      const SourceFiles& sources);

    // Packs frame under filename, shown for playedSeconds. Can throw std::bad_alloc for a page canvas.
    std::optional<SheetWriteProblem> add(const Canvas& frame, std::string filename, double playedSeconds);
    // The frame added last is also shown for a repeat of it that was left out.
    void lengthenLast(double playedSeconds);
    // Writes the last page and the descriptions; nothing at all when no frame was added.
    std::optional<SheetWriteProblem> finish();

  private:
    struct Placement {
        int x = 0;
        int y = 0;
    };
    std::optional<Placement> placeOnPage(int width, int height);
    std::optional<PixelBox> storedCopyOf(const Canvas& frame, const PixelBox& box, std::uint64_t hash) const;
    void copyIn(const Canvas& frame, const PixelBox& box, Placement at);
    std::optional<SheetWriteProblem> writePage(const std::string& name);
    void startPage();

    std::filesystem::path folder_;
    SheetSettings settings_;
    SheetPlan plan_;
    const SourceFiles& sources_;

    std::vector<SheetEntry> entries_;
    std::vector<SheetPageSize> writtenPages_;
    // Boxes on the current page by a hash of their pixels, so that identical trimmed frames share one.
    std::multimap<std::uint64_t, PixelBox> storedBoxes_;
    std::optional<Canvas> page_;
    Placement cursor_;
    int shelfHeight_ = 0;
    int usedWidth_ = 0;
    int usedHeight_ = 0;
};

} // namespace framesmith::imaging
