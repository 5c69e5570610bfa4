#pragma once

#include "ImagingError.h"
#include "SheetSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framesmith::imaging {

struct SheetPageSize {
    int width = 0;
    int height = 0;
};

// The pages a file's frames need at most, known from the canvas size and frame count alone: trimming and
// frames left out by --unique can only make them smaller or fewer.
struct SheetPlan {
    int cellWidth = 0;
    int cellHeight = 0;
    int columns = 0;
    int rowsPerPage = 0;
    std::vector<SheetPageSize> pages;

    // The largest page canvas and what encoding it needs beside it, for the memory budget.
    std::uint64_t workingBytes() const;
    // "sheet" for a sheet of one page, else "sheet-0", "sheet-1", ...
    static std::string pageName(std::size_t page, std::size_t pageCount);
};

// Frames of cellWidth x cellHeight, frameCount of them, laid out as settings say. A failure when one frame,
// or a row of the columns asked for, is larger than a page may be.
// --info: "walk.gif: sheet of 30 frames, 6 columns, 1 page: sheet.png 384x250", the sizes said to be the most
// they can be when trimming or dropped repeats may shrink them.
std::string sheetPlanText(const std::string& file, std::uint32_t frameCount, const SheetPlan& plan,
                          bool sizesAreBounds);

Result<SheetPlan> planSheet(int cellWidth, int cellHeight, std::uint32_t frameCount,
                            const SheetSettings& settings);

} // namespace framesmith::imaging
