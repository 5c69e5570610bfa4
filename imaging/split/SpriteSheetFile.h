#pragma once

#include "SheetSettings.h"
#include "SplitFailure.h"

#include <filesystem>
#include <optional>

namespace framesmith::imaging {

// One file's sprite sheet written straight into folder, as a window saves it: folder/sheet.png and
// folder/sheet.json (or sheet-0.png, sheet-0.json, ... past settings.maxPageSide), every frame under the name
// a plain split gives it ("K.png"), laid out as BatchSplitter with the same settings lays it out. Composes
// the frames in order on the calling thread, holding one page canvas beside them; refused unread when that
// would not fit memoryBudgetBytes. None when the sheet was written whole; a damaged file gets the frames that
// arrived and SplitDamaged. Every file is written whole or not at all.
std::optional<SplitFailure> writeSpriteSheet(const std::filesystem::path& source,
                                             const std::filesystem::path& folder,
                                             const SheetSettings& settings, std::uint64_t memoryBudgetBytes);

} // namespace framesmith::imaging
