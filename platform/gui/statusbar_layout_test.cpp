#include "platform/gui/statusbar_layout.h"

#include <gtest/gtest.h>

namespace gui {
namespace {

struct LayoutCase {
  std::vector<int> asked;
  int width;
  std::vector<int> edges;
};

TEST(StatusBarLayout, EachAppendedPartEndsAtTheRightEdgeAndMovesTheOthers) {
  const LayoutCase cases[] = {
      // The first part alone reaches the right edge, whatever width it asks.
      {{0}, 514, {514}},
      {{300}, 514, {514}},
      // Progress part of 100 moves the first edge left by 92.
      {{0, 100}, 514, {422, 514}},
      // The window's bar: text, progress 100, text 20 -> W-104, W-12, W.
      {{0, 100, 20}, 514, {410, 502, 514}},
      {{0, 100, 20}, 1000, {896, 988, 1000}},
      // A part asking 8 takes no room: the edges before it stay.
      {{0, 8}, 200, {200, 200}},
      // Four parts: every earlier edge moves by each later width less 8.
      {{0, 50, 30, 20}, 400, {400 - 42 - 22 - 12, 400 - 22 - 12, 400 - 12, 400}},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(PartRightEdges(c.asked, c.width), c.edges) << "parts " << c.asked.size();
  }
}

TEST(StatusBarLayout, OffsetsAreDistancesFromTheRightEdge) {
  EXPECT_EQ(PartRightOffsets({0, 100, 20}), (std::vector<int>{104, 12, 0}));
  EXPECT_TRUE(PartRightOffsets({}).empty());
}

}  // namespace
}  // namespace gui
