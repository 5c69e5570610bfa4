#pragma once

#include "Canvas.h"
#include "Orientation.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace framesmith::imaging {

// Turns decoded pictures into the RGBA a browser shows: converted as "ffmpeg -i FILE -pix_fmt rgba" converts
// them (the frame's own matrix, BT.601 where it names none libswscale knows, and its range), scaled to the
// stream's picture size where a frame differs, and turned as the stream's display matrix says. With a pool, a
// big picture is converted in bands of rows at once, each by a scaler of its own: the conversion runs on the
// thread that composes the frames in order, where it was the part of a 1080p clip's split the other cores
// waited for.
class VideoPicture {
  public:
    // Pictures of width x height as stored, shown turned by orientation; pool (not owned, may be null) takes
    // the bands beside the caller's own.
    VideoPicture(int width, int height, Orientation orientation, WorkerPool* pool);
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
    // Rows of the picture converted by a scaler of their own, from the whole frame: swscale's output slices
    // are the same bytes as the whole picture's rows.
    struct Band {
        SwsContext* scaler = nullptr;
        int firstRow = 0;
        int rowCount = 0;
        bool started = false;
        bool converted = false;
    };

    bool configure(SwsContext*& scaler, const AVFrame& frame);
    bool convertWhole(const AVFrame& frame, std::uint8_t* rows, int stride);
    bool convertInBands(const AVFrame& frame, std::uint8_t* rows, int stride, std::size_t bands);
    // Gives each of the first bands its rows, whole multiples of what the scaler takes for a slice but the
    // last, and starts its scaler on frame into target; false when a scaler refuses.
    bool startBands(const AVFrame& frame, AVFrame& target, std::size_t bands);
    static void convertBand(Band& band);
    void endBands();
    bool convertsStraightInto(const Canvas& canvas) const;
    std::uint8_t* paddedRows();

    const int width_;
    const int height_;
    const Orientation orientation_;
    WorkerPool* const pool_;
    SwsContext* scaler_ = nullptr; // for the whole picture, where it is not converted in bands
    std::vector<Band> bands_;      // two or more, or none: as many as may be converted at once
    TaskGroup bandTasks_;
    // libswscale's vector code reads and writes whole blocks past a row's last pixel: it converts into rows
    // of an aligned stride with room to spare, and only whole rows of a canvas that has that shape already.
    const std::size_t paddedStride_;
    std::unique_ptr<std::uint8_t, FreeAligned> paddedRows_;
};

} // namespace framesmith::imaging
