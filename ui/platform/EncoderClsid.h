#pragma once

#include "Guid.h"
#include "ImageEncoders.h"

#include <span>
#include <string>
#include <vector>

namespace framesmith::ui {

// The window names encoders as its designer's code did: by class id, found through FindEncoderClsid from a
// MIME type. This is that naming over the engine's encoder table (ImageEncoders.h), which knows formats by
// their MIME type alone.

struct ImageEncoderInfo {
    imaging::Guid clsid;
    std::string mimeType;
};

// The class id of the engine's PNG encoder.
inline constexpr imaging::Guid pngEncoderClsid{
    {0xa3, 0x6e, 0x04, 0xd1, 0x8b, 0x2f, 0x4c, 0x95, 0xb1, 0x7a, 0x53, 0x0e, 0xc9, 0x48, 0x2d, 0x6f}};

// The engine's encoders that have a class id, in the order the engine offers them.
std::vector<ImageEncoderInfo> installedImageEncoders();

// Index of the last encoder whose MIME type equals mimeType exactly (case-sensitive), copying its class id
// into clsid; -1 with clsid untouched when none matches or the list is empty.
int FindEncoderClsid(const std::string& mimeType, imaging::Guid& clsid);
int FindEncoderClsid(std::span<const ImageEncoderInfo> encoders, const std::string& mimeType,
                     imaging::Guid& clsid);

// The engine's encoder that clsid names; nullptr when none has it (an all-zero class id, kept when
// FindEncoderClsid found nothing), which a save reports as ImagingError::NoEncoder.
const imaging::ImageEncoder* encoderForClsid(const imaging::Guid& clsid);

} // namespace framesmith::ui
