/*
 * Computes the grid and page sizes of a sheet from the cell size and frame count, before any pixel
 * is composed. planSheet refuses what cannot fit, settles the columns, then deals the frames out
 * page by page. The rest reads the finished plan: its memory need, its page names and its one-line
 * summary.
 */
#include "SheetPlan.h"

#include <algorithm>

namespace framesmith::imaging {

namespace {

// A gap stands between cells but not after the last: 6 cells of 64 with padding 2 take 6 * 64 + 5
// * 2 = 394.
std::int64_t extent(std::int64_t cells, std::int64_t cellSide, std::int64_t padding) {
    return cells * cellSide + (cells - 1) * padding;
}

// The inverse of extent. Lending the page one extra gap lets each cell count with its own: side
// 100, cell 32 and padding 2 give 102 / 34 = 3, and three cells take exactly 100.
std::int64_t cellsThatFit(std::int64_t pageSide, std::int64_t cellSide, std::int64_t padding) {
    return (pageSide + padding) / (cellSide + padding);
}

// The columns whose sheet has the shortest longer side (then the smallest area) among those that fit one
// page; when none does, as many as fit across a page.
std::int64_t mostSquareColumns(std::int64_t count, std::int64_t maxColumns, std::int64_t maxRows,
                               const SheetPlan& plan, std::int64_t padding) {
    // Stays the answer when the loop skips every column count for needing too many rows.
    std::int64_t best = maxColumns;
    std::pair<std::int64_t, std::int64_t> bestScore{INT64_MAX, INT64_MAX};
    for (std::int64_t columns = 1; columns <= std::min(count, maxColumns); ++columns) {
        // Rounded up, so 7 frames in 3 columns need 3 rows.
        const std::int64_t rows = (count + columns - 1) / columns;
        if (rows > maxRows)
            continue;
        const std::int64_t width = extent(columns, plan.cellWidth, padding);
        const std::int64_t height = extent(rows, plan.cellHeight, padding);
        const std::pair score{std::max(width, height), width * height};
        // Pairs compare by longer side first, then area. A full tie keeps the fewer columns: 5
        // cells of 10x10 without padding score (30, 600) with both 2 and 3 columns, and 2 stays.
        if (score < bestScore) {
            bestScore = score;
            best = columns;
        }
    }
    return best;
}

} // namespace

std::uint64_t SheetPlan::workingBytes() const {
    // Only the largest page counts, at four bytes a pixel: 1000x500 takes 2,000,000 bytes and the
    // result is 4,000,000. A plan without pages needs 0.
    std::uint64_t largest = 0;
    for (const SheetPageSize& page : pages)
        largest = std::max(largest, std::uint64_t(page.width) * std::uint64_t(page.height) * 4);
    // The encoder's palette indices, filtered rows and output stay below one more canvas.
    return 2 * largest;
}

std::string SheetPlan::pageName(std::size_t page, std::size_t pageCount) {
    return pageCount == 1 ? std::string("sheet") : "sheet-" + std::to_string(page);
}

std::string sheetPlanText(const std::string& file, std::uint32_t frameCount, const SheetPlan& plan,
                          bool sizesAreBounds) {
    const std::size_t count = plan.pages.size();
    std::string text = file + ": sheet of " + std::to_string(frameCount) +
                       (frameCount == 1 ? " frame, " : " frames, ") + std::to_string(plan.columns) +
                       (plan.columns == 1 ? " column, " : " columns, ") + std::to_string(count) +
                       (count == 1 ? " page" : " pages") + (sizesAreBounds ? " (at most)" : "") + ":";
    for (std::size_t page = 0; page < count; ++page)
        text += std::string(page ? ", " : " ") + SheetPlan::pageName(page, count) + ".png " +
                std::to_string(plan.pages[page].width) + "x" + std::to_string(plan.pages[page].height);
    return text + "\n";
}

Result<SheetPlan> planSheet(int cellWidth, int cellHeight, std::uint32_t frameCount,
                            const SheetSettings& settings) {
    SheetPlan plan;
    plan.cellWidth = cellWidth;
    plan.cellHeight = cellHeight;
    // A negative padding counts as none in the plan.
    const std::int64_t padding = std::max(settings.padding, 0);
    const std::int64_t maxColumns = cellsThatFit(settings.maxPageSide, cellWidth, padding);
    const std::int64_t maxRows = cellsThatFit(settings.maxPageSide, cellHeight, padding);
    const std::string pageSide = std::to_string(settings.maxPageSide) + " pixels";
    if (cellWidth <= 0 || cellHeight <= 0 || maxColumns == 0 || maxRows == 0)
        return Failure{ImagingError::TooLarge,
                       {},
                       "a frame of " + std::to_string(cellWidth) + "x" + std::to_string(cellHeight) +
                           " is larger than a sheet page of " + pageSide};
    // Tested against the page before the frame count is looked at, so too many columns are refused
    // even for a file of three frames.
    if (settings.columns && *settings.columns > maxColumns)
        return Failure{ImagingError::TooLarge,
                       {},
                       std::to_string(*settings.columns) + " columns of " + std::to_string(cellWidth) +
                           " pixels make a page wider than " + pageSide};
    const std::int64_t count = frameCount;
    if (count == 0)
        return plan;
    // Columns beyond the frame count are dropped, so that no page is planned with empty ones.
    const std::int64_t columns = settings.columns
                                     ? std::min<std::int64_t>(*settings.columns, count)
                                     : mostSquareColumns(count, maxColumns, maxRows, plan, padding);
    plan.columns = int(columns);
    plan.rowsPerPage = int(std::min(maxRows, (count + columns - 1) / columns));
    // With 10 frames, 4 columns and 2 rows a page, the first page takes 8 frames and the second is
    // 2 cells wide and 1 high. The last step may take left below zero, here to -6, so it must be
    // signed.
    for (std::int64_t left = count; left > 0; left -= columns * plan.rowsPerPage) {
        const std::int64_t rows = std::min<std::int64_t>(plan.rowsPerPage, (left + columns - 1) / columns);
        const std::int64_t columnsUsed = std::min(columns, left);
        plan.pages.push_back(SheetPageSize{int(extent(columnsUsed, cellWidth, padding)),
                                           int(extent(rows, cellHeight, padding))});
    }
    return plan;
}

} // namespace framesmith::imaging
