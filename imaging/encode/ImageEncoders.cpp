#include "ImageEncoders.h"

namespace framesmith::imaging {

std::vector<ImageEncoderInfo> installedImageEncoders() {
    return {{pngEncoderClsid, "image/png"}};
}

int FindEncoderClsid(const std::string& mimeType, Guid& clsid) {
    return FindEncoderClsid(installedImageEncoders(), mimeType, clsid);
}

int FindEncoderClsid(std::span<const ImageEncoderInfo> encoders, const std::string& mimeType, Guid& clsid) {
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

} // namespace framesmith::imaging
