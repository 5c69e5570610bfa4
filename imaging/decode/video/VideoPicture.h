#pragma once

#include "Canvas.h"
#include "Orientation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace framesmith::imaging {

// Turns decoded pictures into the RGBA a browser shows: converted as "ffmpeg -i FILE -pix_fmt rgba" converts
// them (the frame's own matrix, BT.601 where it names none libswscale knows, and its range), scaled to the
// stream's picture size where a frame differs, and turned as the stream's display matrix says.
class VideoPicture {
  public:
    // Pictures of width x height as stored, shown turned by orientation.
    VideoPicture(int width, int height, Orientation orientation);
    ~VideoPicture();
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    int shownWidth() const { return orientation_.shownWidth(width_, height_); }
    int shownHeight() const { return orientation_.shownHeight(width_, height_); }
    Orientation orientation() const { return orientation_; }

    // Draws frame onto canvas, which has the shown size; false when the scaler refuses the frame.
    bool draw(const AVFrame& frame, Canvas& canvas);

  private:
    struct FreeAligned {
        void operator()(std::uint8_t* rows) const;
    };

    bool configure(const AVFrame& frame);
    bool convertsStraightInto(const Canvas& canvas) const;
    std::uint8_t* paddedRows();

    const int width_;
    const int height_;
    const Orientation orientation_;
    SwsContext* scaler_ = nullptr;
    // libswscale's vector code reads and writes whole blocks past a row's last pixel: it converts into rows
    // of an aligned stride with room to spare, and only whole rows of a canvas that has that shape already.
    const std::size_t paddedStride_;
    std::unique_ptr<std::uint8_t, FreeAligned> paddedRows_;
};

} // namespace framesmith::imaging
