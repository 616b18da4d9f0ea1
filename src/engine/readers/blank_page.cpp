#include "readers/blank_page.h"

#include <array>
#include <cstdlib>

namespace icd::readers {
namespace {

// Gray levels a mark must differ from the background by. Faint pencil or a
// light photocopy differs by 40 and more; scanner noise rarely by 16.
constexpr int INK_CONTRAST = 20;
// Marked pixels, at 200 dpi, that make a page worth reading: about one small
// letter's strokes. Scaled with the square of the resolution.
constexpr double INK_PIXELS_AT_200_DPI = 60;

// The most common gray level: the paper.
int background(const GrayImage& image) {
  std::array<std::size_t, 256> counts{};
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    for (int x = 0; x < image.width; ++x) ++counts[row[x]];
  }
  int best = 0;
  for (int v = 1; v < 256; ++v)
    if (counts[v] > counts[best]) best = v;
  return best;
}

}  // namespace

bool has_ink(const GrayImage& image) {
  if (image.width <= 1 || image.height <= 1) return false;
  const int paper = background(image);
  const double scale = image.dpi > 0 ? image.dpi / 200.0 : 1.0;
  const double wanted = INK_PIXELS_AT_200_DPI * scale * scale;
  auto marked = [&](const unsigned char* row, int x) { return std::abs(row[x] - paper) >= INK_CONTRAST; };
  // A marked pixel counts when its right or lower neighbour is marked too:
  // strokes have width, lone specks do not.
  double count = 0;
  for (int y = 0; y + 1 < image.height; ++y) {
    const unsigned char* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    const unsigned char* below = row + image.stride;
    for (int x = 0; x + 1 < image.width; ++x)
      if (marked(row, x) && (marked(row, x + 1) || marked(below, x)) && ++count >= wanted) return true;
  }
  return false;
}

}  // namespace icd::readers
