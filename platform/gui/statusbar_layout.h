// Where the status bar's parts end. Every part ends at the right edge W when it is
// appended; the parts already there move left by the new part's asked width less 8.
// The first part's asked width is not used.
#pragma once

#include <vector>

namespace gui {

// Distances of each part's right edge from W, for parts appended with these widths.
std::vector<int> PartRightOffsets(const std::vector<int>& asked_widths);

// The right edges for a status bar whose client area is width pixels wide.
std::vector<int> PartRightEdges(const std::vector<int>& asked_widths, int width);

}  // namespace gui
