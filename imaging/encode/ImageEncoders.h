#pragma once

#include "Guid.h"

#include <span>
#include <string>
#include <vector>

namespace framesmith::imaging {

struct ImageEncoderInfo {
    Guid clsid;
    std::string mimeType;
};

// The PNG encoder this engine carries.
inline constexpr Guid pngEncoderClsid{
    {0xa3, 0x6e, 0x04, 0xd1, 0x8b, 0x2f, 0x4c, 0x95, 0xb1, 0x7a, 0x53, 0x0e, 0xc9, 0x48, 0x2d, 0x6f}};

// The encoders installed in this engine, in the order they are offered.
std::vector<ImageEncoderInfo> installedImageEncoders();

// Index of the last encoder whose MIME type equals mimeType exactly (case-sensitive), copying its class id
// into clsid; -1 with clsid untouched when none matches or the list is empty.
int FindEncoderClsid(const std::string& mimeType, Guid& clsid);
int FindEncoderClsid(std::span<const ImageEncoderInfo> encoders, const std::string& mimeType, Guid& clsid);

} // namespace framesmith::imaging
