#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
  const char* utf8;
  std::u16string utf16;
};

// Each row must convert both ways without loss.
const Sample kSamples[] = {
    {"", u""},
    {"C:\\Programi\\Zunta", u"C:\\Programi\\Zunta"},
    {"Marko \xc4\x8c" "a\xc4\x8d" "ak", u"Marko \u010ca\u010dak"},       // two-byte letters
    {"\xe2\x82\xac", u"\u20ac"},                                        // three bytes
    {"\xf0\x9f\x98\x80", std::u16string{char16_t(0xd83d), char16_t(0xde00)}},  // surrogate pair
};

TEST(Utf16, RoundTripsWithoutLoss) {
  for (const Sample& s : kSamples) {
    EXPECT_EQ(text::ToUtf16(s.utf8), s.utf16) << s.utf8;
    EXPECT_EQ(text::FromUtf16(s.utf16), s.utf8) << s.utf8;
  }
}

}  // namespace
