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

namespace {

TEST(Trim, DropsControlsAtTheStartButOnlyBlanksAtTheEnd) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  C:\\Zunta  ", "C:\\Zunta"},
      {"\t\r\n C:\\Zunta", "C:\\Zunta"},
      {"C:\\Zunta\t", "C:\\Zunta\t"},     // a tab at the end stays
      {"C:\\Zunta\t  ", "C:\\Zunta\t"},
      {"C:\\Program Files", "C:\\Program Files"},  // inner blanks stay
  };
  for (const Case& c : cases) EXPECT_EQ(text::Trim(c.in), c.out) << '[' << c.in << ']';
}

TEST(Upper, TurnsOnlyAsciiLetters) {
  EXPECT_EQ(text::Upper("c:\\windows\\x"), "C:\\WINDOWS\\X");
  // The bytes of "ž" (c5 be) stay as they are.
  EXPECT_EQ(text::Upper("\xc5\xbeurnal-1_z"), "\xc5\xbeURNAL-1_Z");
}

}  // namespace
