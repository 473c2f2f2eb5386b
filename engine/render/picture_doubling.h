#pragma once
// A picture doubled in width and height with the filter a GPU applies when it stretches
// a texture to twice its size: bilinear, sampled at pixel centres, edges clamped. On a
// software rasteriser the stretch of a reduced 3D view costs as much as drawing the view;
// done here it takes about a millisecond for a 1280x720 window.
#include <cstdint>
#include <vector>

namespace vantage::render {

// Rows [first_row, first_row + row_count) of `source` (RGBA8, `width` x `height`, rows in
// memory order) become rows [2 first_row, 2 (first_row + row_count)) of the doubled
// picture, written to `out` (2 width x 2 row_count pixels). Doing the picture a band at a
// time keeps the output buffer small; `scratch` is reused from call to call.
void DoubleRows(const std::uint8_t* source, int width, int height, int first_row, int row_count, std::uint8_t* out,
                std::vector<std::uint16_t>* scratch);

}  // namespace vantage::render
