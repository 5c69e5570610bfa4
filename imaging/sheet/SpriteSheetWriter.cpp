/*
 * Packs composed frames into PNG sheet pages and then writes a JSON description for each page.
 * add() picks the part of the frame to keep, looks for the same pixels on the open page when
 * trimming, and otherwise places and copies them; a page that is full is written out first. The
 * size of writtenPages_ doubles as the index of the page being filled, so placement, entries and
 * page names all follow it. Descriptions wait for finish(), because each one names the other pages
 * and their number is known only then.
 */
#include "SpriteSheetWriter.h"

#include "AtomicFile.h"
#include "PngWriter.h"

#include <algorithm>
#include <cstring>

namespace framesmith::imaging {

namespace {

// Only narrows the search for a stored copy. The box's shape is not mixed in, so a 2x1 and a 1x2
// box of the same bytes hash alike; sameBoxPixels() decides.
std::uint64_t hashPixels(const Canvas& frame, const PixelBox& box) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (int y = box.y; y < box.y + box.height; ++y) {
        const std::uint8_t* row = frame.row(y) + std::size_t(box.x) * 4;
        for (std::size_t i = 0; i < std::size_t(box.width) * 4; ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

bool sameBoxPixels(const Canvas& a, const PixelBox& inA, const Canvas& b, const PixelBox& inB) {
    if (inA.width != inB.width || inA.height != inB.height)
        return false;
    for (int y = 0; y < inA.height; ++y) {
        if (std::memcmp(a.row(inA.y + y) + std::size_t(inA.x) * 4, b.row(inB.y + y) + std::size_t(inB.x) * 4,
                        std::size_t(inA.width) * 4) != 0)
            return false;
    }
    return true;
}

// Cuts the canvas down to its top-left width x height in place: each row moves to an offset no later than
// its own, so moving them in order overwrites nothing still to be read, and no second canvas is needed.
void cropInPlace(Canvas& canvas, int width, int height) {
    // memmove, since a row can overlap its new place: cutting 100 pixels to 60 moves row 1 from
    // pixel 100 to 60, where it ends at 119. With the width unchanged, rows already lie right.
    for (int y = 0; y < height && width != canvas.width; ++y)
        std::memmove(canvas.rgba.data() + std::size_t(y) * std::size_t(width) * 4, canvas.row(y),
                     std::size_t(width) * 4);
    canvas.width = width;
    canvas.height = height;
    canvas.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
}

} // namespace

SpriteSheetWriter::SpriteSheetWriter(std::filesystem::path folder, const SheetSettings& settings,
                                     SheetPlan plan, const SourceFiles& sources)
    : folder_(std::move(folder)), settings_(settings), plan_(std::move(plan)), sources_(sources) {}

std::optional<SheetWriteProblem> SpriteSheetWriter::add(const Canvas& frame, std::string filename,
                                                        double playedSeconds) {
    const PixelBox box = settings_.trim ? opaqueBox(frame) : PixelBox{0, 0, frame.width, frame.height};
    const std::uint64_t hash = settings_.trim ? hashPixels(frame, box) : 0;
    // Looked up before any placing, so a repeat takes no room and cannot push the page out.
    std::optional<PixelBox> stored = settings_.trim ? storedCopyOf(frame, box, hash) : std::nullopt;
    if (!stored) {
        std::optional<Placement> at = placeOnPage(box.width, box.height);
        if (!at && page_) {
            // A sheet that overflows a page has at least two.
            if (auto problem = writePage(SheetPlan::pageName(writtenPages_.size(), 2)))
                return problem;
            at = placeOnPage(box.width, box.height);
        }
        if (!at) // the plan was for frames of another size or fewer frames
            return SheetWriteProblem{folder_,
                                     {ImagingError::NoImage, {}, "frame does not fit the sheet's plan"}};
        copyIn(frame, box, *at);
        stored = PixelBox{at->x, at->y, box.width, box.height};
        if (settings_.trim)
            storedBoxes_.emplace(hash, *stored);
    }
    // Both boxes have the same size but different origins: a 20x30 box at 10,12 of its frame,
    // placed at 66,0, gives frame 66,0 and spriteSource 10,12. A shared copy still gets an entry
    // of its own.
    entries_.push_back(SheetEntry{std::move(filename), writtenPages_.size(), *stored, box, playedSeconds});
    return std::nullopt;
}

void SpriteSheetWriter::lengthenLast(double playedSeconds) {
    // Only this entry's time grows, even where other entries share its pixels.
    if (!entries_.empty())
        entries_.back().playedSeconds += playedSeconds;
}

// Rows of frames left to right, a new row below the tallest frame of the last one where the next does not fit
// beside it. Every frame is at most a cell, so a row holds at least the plan's columns and a page its rows.
std::optional<SpriteSheetWriter::Placement> SpriteSheetWriter::placeOnPage(int width, int height) {
    if (writtenPages_.size() >= plan_.pages.size())
        return std::nullopt;
    if (!page_)
        startPage();
    const SheetPageSize limit = plan_.pages[writtenPages_.size()];
    Placement at = cursor_;
    // Padding lies between frames and is not needed after the last: on a page 130 wide with
    // padding 2, 64-wide frames go at 0 and 66, ending exactly at 130. The next would start at 132
    // and so opens a row. At x 0 a new row would gain no width.
    if (at.x > 0 && at.x + width > limit.width) {
        at = Placement{0, at.y + shelfHeight_ + settings_.padding};
        shelfHeight_ = 0;
    }
    if (at.x + width > limit.width || at.y + height > limit.height)
        return std::nullopt;
    cursor_ = Placement{at.x + width + settings_.padding, at.y};
    shelfHeight_ = std::max(shelfHeight_, height);
    // The used size leaves out trailing padding; writePage() crops the page to it.
    usedWidth_ = std::max(usedWidth_, at.x + width);
    usedHeight_ = std::max(usedHeight_, at.y + height);
    return at;
}

void SpriteSheetWriter::startPage() {
    const SheetPageSize size = plan_.pages[writtenPages_.size()];
    page_.emplace(size.width, size.height);
    // The boxes are positions on the page before, whose pixels are gone.
    storedBoxes_.clear();
    cursor_ = {};
    shelfHeight_ = usedWidth_ = usedHeight_ = 0;
}

std::optional<PixelBox> SpriteSheetWriter::storedCopyOf(const Canvas& frame, const PixelBox& box,
                                                        std::uint64_t hash) const {
    if (!page_)
        return std::nullopt;
    const auto [first, last] = storedBoxes_.equal_range(hash);
    for (auto candidate = first; candidate != last; ++candidate) {
        // Compared with the page itself, as earlier frames are not kept.
        if (sameBoxPixels(frame, box, *page_, candidate->second))
            return candidate->second;
    }
    return std::nullopt;
}

void SpriteSheetWriter::copyIn(const Canvas& frame, const PixelBox& box, Placement at) {
    for (int y = 0; y < box.height; ++y)
        std::memcpy(page_->row(at.y + y) + std::size_t(at.x) * 4,
                    frame.row(box.y + y) + std::size_t(box.x) * 4, std::size_t(box.width) * 4);
}

std::optional<SheetWriteProblem> SpriteSheetWriter::writePage(const std::string& name) {
    const std::filesystem::path target = folder_ / (name + ".png");
    cropInPlace(*page_, usedWidth_, usedHeight_);
    Status status = sources_.checkTarget(target);
    if (status)
        status = writeEncodedFile(target, encodePng(*page_));
    // Recorded after the crop and before the canvas goes, since finish() describes the page by
    // this size. It also moves the page index on, whether or not the write succeeded.
    writtenPages_.push_back(SheetPageSize{page_->width, page_->height});
    page_.reset();
    if (!status)
        return SheetWriteProblem{target, status};
    return std::nullopt;
}

std::optional<SheetWriteProblem> SpriteSheetWriter::finish() {
    if (entries_.empty())
        return std::nullopt;
    // The open page is not in writtenPages_ yet: with one page written before it, the count is 2
    // and this one is sheet-1. A lone page is named plain sheet.
    const std::size_t pageCount = writtenPages_.size() + 1;
    if (auto problem = writePage(SheetPlan::pageName(pageCount - 1, pageCount)))
        return problem;
    std::vector<std::string> descriptions;
    for (std::size_t page = 0; page < pageCount; ++page)
        descriptions.push_back(SheetPlan::pageName(page, pageCount) + ".json");
    for (std::size_t page = 0; page < pageCount; ++page) {
        SheetPageDescription description{SheetPlan::pageName(page, pageCount) + ".png",
                                         writtenPages_[page].width,
                                         writtenPages_[page].height,
                                         plan_.cellWidth,
                                         plan_.cellHeight,
                                         {},
                                         {}};
        for (const SheetEntry& entry : entries_) {
            // Points into entries_, which must not change until sheetJson() has run.
            if (entry.page == page)
                description.entries.push_back(&entry);
        }
        for (std::size_t other = 0; other < pageCount; ++other) {
            if (other != page)
                description.relatedDescriptions.push_back(descriptions[other]);
        }
        const std::string json = sheetJson(description);
        const std::filesystem::path target = folder_ / descriptions[page];
        Status status = sources_.checkTarget(target);
        if (status)
            status = writeFileAtomically(target,
                                         {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
        // The first failure ends the run; pages and descriptions written before it stay in the
        // folder.
        if (!status)
            return SheetWriteProblem{target, status};
    }
    return std::nullopt;
}

} // namespace framesmith::imaging
