#pragma once

#include "Canvas.h"

#include <cstddef>
#include <vector>

namespace framesmith::imaging {

// Storage of frames done with, for the next frame copies: fresh frame-sized memory would be cleared and
// faulted in by the kernel every time. Every place that copies frames through a queue keeps its spares here.
class SpareCanvases {
  public:
    // Room for most spares is taken at once, so that handing one back never needs memory.
    explicit SpareCanvases(std::size_t most) : most_(most) { spares_.reserve(most); }

    bool full() const { return spares_.size() >= most_; }
    bool empty() const { return spares_.empty(); }
    // The storage the spares hold.
    std::size_t bytes() const { return bytes_; }

    // The storage kept last, or an empty canvas when there is none.
    Canvas take() {
        if (spares_.empty())
            return Canvas{};
        Canvas spare = std::move(spares_.back());
        spares_.pop_back();
        bytes_ -= spare.rgba.capacity();
        return spare;
    }
    // Keeps canvas's storage unless most are kept already.
    void keep(Canvas canvas) {
        if (full())
            return;
        bytes_ += canvas.rgba.capacity();
        spares_.push_back(std::move(canvas));
    }
    void clear() {
        spares_.clear();
        bytes_ = 0;
    }

  private:
    std::size_t most_;
    std::vector<Canvas> spares_;
    std::size_t bytes_ = 0;
};

} // namespace framesmith::imaging
