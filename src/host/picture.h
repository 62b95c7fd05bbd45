// Pictures compared and told apart: a hash of a displayed frame, the pixels
// two pictures differ in, and a picture of that difference.
#pragma once

#include "ox3200/display/scanout.h"

#include <string>

namespace host {

// 64-bit hash of the frame's size and pixels, 16 hex digits.
std::string frame_hash(ox3200::Frame const& frame);

// Where two pictures differ: the count of changed pixels and the box around
// them (inclusive, in the picture's own pixels). Pictures of different sizes
// differ in every pixel of the larger.
struct PictureChange {
    long pixels = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    bool size_differs = false;
    bool any() const { return pixels > 0 || size_differs; }
};
PictureChange compare_pictures(ox3200::Frame const& before, ox3200::Frame const& now);

// `now` dimmed to a third, with every pixel that differs from `before` in full
// red (every pixel, when the sizes differ) and a yellow frame a few pixels
// around the changed box, so that a change of one pixel is seen too.
ox3200::Frame difference_picture(ox3200::Frame const& before, ox3200::Frame const& now);

} // namespace host
