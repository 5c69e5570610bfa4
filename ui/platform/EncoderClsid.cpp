#include "EncoderClsid.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace framesmith::ui {

namespace {

// The class ids the window knows, by the MIME type of the engine's row they name.
constexpr std::array<std::pair<imaging::Guid, std::string_view>, 1> knownClsids{{
    {pngEncoderClsid, "image/png"},
}};

} // namespace

std::vector<ImageEncoderInfo> installedImageEncoders() {
    std::vector<ImageEncoderInfo> installed;
    for (const imaging::ImageEncoder& encoder : imaging::imageEncoders()) {
        const auto known = std::find_if(knownClsids.begin(), knownClsids.end(),
                                        [&](const auto& clsid) { return clsid.second == encoder.mimeType; });
        if (known != knownClsids.end())
            installed.push_back({known->first, std::string(encoder.mimeType)});
    }
    return installed;
}

int FindEncoderClsid(const std::string& mimeType, imaging::Guid& clsid) {
    return FindEncoderClsid(installedImageEncoders(), mimeType, clsid);
}

int FindEncoderClsid(std::span<const ImageEncoderInfo> encoders, const std::string& mimeType,
                     imaging::Guid& clsid) {
    // The walk does not stop at a match: when two encoders claim the same type, the one offered last is used.
    int found = -1;
    for (std::size_t index = 0; index < encoders.size(); ++index) {
        if (encoders[index].mimeType == mimeType) {
            clsid = encoders[index].clsid;
            found = int(index);
        }
    }
    return found;
}

const imaging::ImageEncoder* encoderForClsid(const imaging::Guid& clsid) {
    for (const ImageEncoderInfo& encoder : installedImageEncoders()) {
        if (encoder.clsid == clsid)
            return imaging::encoderForMimeType(encoder.mimeType);
    }
    return nullptr;
}

} // namespace framesmith::ui
