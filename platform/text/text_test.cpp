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
    {"Marko \xc4\x8c"
     "a\xc4\x8d"
     "ak",
     u"Marko \u010ca\u010dak"},                                                // two-byte letters
    {"\xe2\x82\xac", u"\u20ac"},                                               // three bytes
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
      {"C:\\Zunta\t", "C:\\Zunta\t"},  // a tab at the end stays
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

namespace {

// Each row is not UTF-8; the lenient form marks every bad byte, the strict form refuses it.
TEST(Utf16, MarksOrRefusesWhatIsNotUtf8) {
  const struct {
    const char* utf8;
    std::u16string lenient;
  } cases[] = {
      {"a\x80"
       "b",
       u"a\ufffd"
       "b"},                // stray continuation byte
      {"\xc4", u"\ufffd"},  // truncated at the end
      {"\xc4"
       "A",
       u"\ufffd"
       "A"},                                              // lead byte without its continuation
      {"\xc0\xaf", u"\ufffd\ufffd"},                      // overlong "/"
      {"\xc0\x80", u"\ufffd\ufffd"},                      // overlong NUL
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},            // overlong "/" in three bytes
      {"\xf0\x80\x80\xaf", u"\ufffd\ufffd\ufffd\ufffd"},  // and in four
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xff", u"\ufffd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::ToUtf16(c.utf8), c.lenient) << testing::PrintToString(c.utf8);
    EXPECT_FALSE(text::ToUtf16Strict(c.utf8).has_value()) << testing::PrintToString(c.utf8);
  }
}

TEST(Utf16, StrictFormTakesEveryUtf8Text) {
  for (const char* s : {"",
                        "C:\\Programi\\\xc4\x8c"
                        "a\xc4\x8d"
                        "ak",
                        "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", "\xee\x80\x80"}) {
    std::optional<std::u16string> wide = text::ToUtf16Strict(s);
    ASSERT_TRUE(wide.has_value()) << testing::PrintToString(s);
    EXPECT_EQ(*wide, text::ToUtf16(s));
    EXPECT_EQ(text::FromUtf16(*wide), s);
  }
}

TEST(Utf16, UnpairedSurrogateBecomesReplacementCharacter) {
  const std::u16string lone_high{u'a', char16_t(0xd800), u'b'};
  const std::u16string lone_low{char16_t(0xdc00)};
  const std::u16string high_at_end{char16_t(0xdbff)};
  EXPECT_EQ(text::FromUtf16(lone_high),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(text::FromUtf16(lone_low), "\xef\xbf\xbd");
  EXPECT_EQ(text::FromUtf16(high_at_end), "\xef\xbf\xbd");
}

// The byte-wise operations count the bytes of the UTF-8 form: "Č" is two of them.
TEST(ByteWise, LeftCountsBytesAndNeverReachesPastTheEnd) {
  const std::string_view s = "\xc4\x8c:\\Zunta";
  EXPECT_EQ(text::Left(s, 3), "\xc4\x8c:");
  EXPECT_EQ(text::Left("C:", 3), "C:");
  EXPECT_EQ(text::Left("", 3), "");
}

TEST(ByteWise, ContainsIsAPlainSubstringWhereCaseCounts) {
  EXPECT_TRUE(text::Contains("C:\\MYDESKTOPTOOLS", "DESKTOP"));
  EXPECT_FALSE(text::Contains("C:\\mydesktoptools", "DESKTOP"));  // case counts
  EXPECT_FALSE(text::Contains("abc", ""));
}

TEST(ByteWise, CodeIsTheUnsignedByteValue) {
  const std::string_view s = "A\t\xc5\xbe";
  EXPECT_EQ(text::Code(s, 1), 65);
  EXPECT_EQ(text::Code(s, 2), 9);
  EXPECT_EQ(text::Code(s, 3), 0xc5);
  EXPECT_EQ(text::Code(s, 4), 0xbe);
  EXPECT_EQ(text::Code(s, 5), 0);
  EXPECT_EQ(text::Code(s, 0), 0);
}

}  // namespace
