#include "platform/gui/statusbar_layout.h"

namespace gui {

std::vector<int> PartRightOffsets(const std::vector<int>& asked_widths) {
  std::vector<int> offsets;
  for (int width : asked_widths) {
    for (int& offset : offsets) offset += width - 8;
    offsets.push_back(0);
  }
  return offsets;
}

std::vector<int> PartRightEdges(const std::vector<int>& asked_widths, int width) {
  std::vector<int> edges = PartRightOffsets(asked_widths);
  for (int& edge : edges) edge = width - edge;
  return edges;
}

}  // namespace gui
