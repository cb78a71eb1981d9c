// Core strings and the random helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Core_Random.h"
#include "core/Core_String.h"

namespace {

using Core::String;

// Comparison is byte by byte, so ".png" fails against ".PNG". An empty suffix matches every
// string, the empty one included. A suffix longer than the string is false.
TEST(CoreString, EndsWithIsByteWiseAndCaseSensitive) {
  const String name("player.PNG");
  EXPECT_TRUE(name.EndsWith(".PNG"));
  EXPECT_FALSE(name.EndsWith(".png"));
  EXPECT_TRUE(name.EndsWith(""));
  EXPECT_TRUE(String().EndsWith(""));
  EXPECT_TRUE(name.EndsWith(name));
  EXPECT_FALSE(String("PNG").EndsWith(".PNG"));  // longer than the string
}

// INT32_MIN is the case to watch: its magnitude, 2147483648, does not fit in int32_t, yet it must
// still print in full.
TEST(CoreString, FromIntPrintsLikePercentI) {
  EXPECT_EQ(String::FromInt(-12), "-12");
  EXPECT_EQ(String::FromInt(0), "0");
  EXPECT_EQ(String::FromInt(INT32_MAX), "2147483647");
  EXPECT_EQ(String::FromInt(INT32_MIN), "-2147483648");
}

TEST(CoreString, TailAndRemoveRange) {
  EXPECT_EQ(String("abc").Tail(1), "bc");
  EXPECT_EQ(String("abc").Tail(3), "");
  EXPECT_EQ(String("abc").Tail(7), "");
  // A negative count gives the empty string, just as a count at or past the size does.
  EXPECT_EQ(String("abc").Tail(-1), "");
  EXPECT_EQ(String().Tail(0), "");

  struct Case {
    int32_t position, count;
    const char* result;
  };
  // A range that runs past the end leaves the string whole rather than being clipped. For example,
  // {4, 3} on six characters would end at 7, which is past 6, so nothing is removed. {5, 1} ends
  // exactly at 6 and drops the 'f'. {1, INT32_MAX} covers the case where position plus count
  // overflows int32_t.
  for (const Case& c : std::vector<Case>{{2, 2, "abef"},
                                         {4, 3, "abcdef"},  // passes the end: unchanged
                                         {0, 6, ""},
                                         {5, 1, "abcde"},
                                         {6, 1, "abcdef"},
                                         {2, 0, "abcdef"},
                                         {2, -1, "abcdef"},
                                         {-1, 2, "abcdef"},
                                         {1, INT32_MAX, "abcdef"}}) {
    String s("abcdef");
    // The streamed position and count show which table row failed.
    EXPECT_EQ(s.RemoveRange(c.position, c.count), c.result) << c.position << "," << c.count;
  }
  String empty;
  EXPECT_EQ(empty.RemoveRange(0, 1), "");
}

TEST(CoreString, StripDirectoryTakesTheTextAfterTheLastSeparator) {
  EXPECT_EQ(String::StripDirectory("a\\b\\c.png"), "c.png");
  EXPECT_EQ(String::StripDirectory("a/b/c.png"), "c.png");
  EXPECT_EQ(String::StripDirectory("a/b\\c.png"), "c.png");
  EXPECT_EQ(String::StripDirectory("c.png"), "c.png");
  EXPECT_EQ(String::StripDirectory("dir/"), "");
}

TEST(CoreString, ToUpperAndToWide) {
  String s("Player_1.png");
  // ToUpper changes the string in place and returns a reference to that same string.
  EXPECT_EQ(&s.ToUpper(), &s);
  EXPECT_EQ(s, "PLAYER_1.PNG");

  // The explicit length of 3 takes the bytes as given. ToWide widens each byte to one UTF-16 unit,
  // so 0xE9 becomes U+00E9 rather than being read as part of a multi-byte sequence.
  const String bytes("A\x7F\xE9", 3);
  EXPECT_EQ(bytes.ToWide(), (std::u16string{u'A', 0x7F, 0xE9}));
}

TEST(CoreString, WorksAsAStandardStringOverThePool) {
  // Long enough to leave the short-string buffer and take pool storage.
  String s(std::string(300, 'x'));
  s += String("yz");
  const String joined = s + "!";
  EXPECT_EQ(joined.size(), 303u);
  EXPECT_TRUE(joined.EndsWith("yz!"));
  EXPECT_EQ(joined.ToStdString(), std::string(300, 'x') + "yz!");
  // The duplicate "a" collapses, which needs String's hash and equality to agree.
  std::unordered_set<String> set = {String("a"), String("b"), String("a")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_LT(String("abc"), String("abd"));
}

// ---- Random ----

TEST(CoreRandom, GeneratorGivesTheFifteenBitSequence) {
  // The sequence the game's tuning was done with, from seed 1 (also the
  // state before any seeding).
  Core::SeedRandom(1);
  // Comparing whole vectors reports every mismatched draw at once.
  const std::vector<int32_t> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  std::vector<int32_t> got;
  for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(Core::Random());
  EXPECT_EQ(got, expected);

  Core::SeedRandom(12345);
  const int32_t first = Core::Random();
  // Reseeding with the same seed restarts the sequence, so the first draw repeats.
  Core::SeedRandom(12345);
  EXPECT_EQ(Core::Random(), first);
  for (int i = 0; i < 100000; ++i) {
    const int32_t r = Core::Random();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, Core::kRandomMax);
  }
}

TEST(CoreRandom, RandomFloatStaysBetweenItsBounds) {
  Core::SeedRandom(7);
  // When both bounds are equal, the result is exactly that bound.
  EXPECT_EQ(Core::RandomFloat(2.5f, 2.5f), 2.5f);
  for (int i = 0; i < 10000; ++i) {
    const float v = Core::RandomFloat(-3.0f, 5.0f);
    ASSERT_GE(v, -3.0f);
    ASSERT_LE(v, 5.0f);
    const float w = Core::RandomFloat(5.0f, -3.0f);  // reversed bounds work too
    ASSERT_GE(w, -3.0f);
    ASSERT_LE(w, 5.0f);
  }
  // Seed 1 draws 41 first: 41 / 32767 of the way.
  Core::SeedRandom(1);
  // Worked number: 0 + (41 / 32767) * 32767 = 41. EXPECT_FLOAT_EQ allows the few units of rounding
  // that the division and multiplication leave.
  EXPECT_FLOAT_EQ(Core::RandomFloat(0.0f, 32767.0f), 41.0f);
}

TEST(CoreRandom, RandomIntRoundsToNearestWithTheSignOfN) {
  Core::SeedRandom(3);
  bool sawTen = false, sawZero = false, sawMinusTen = false;
  for (int i = 0; i < 20000; ++i) {
    const int32_t up = Core::RandomInt(10);
    ASSERT_GE(up, 0);
    ASSERT_LE(up, 10);
    // These flags fail the test if rounding never reaches either end of the range.
    sawTen |= up == 10;
    sawZero |= up == 0;
    const int32_t down = Core::RandomInt(-10);
    ASSERT_GE(down, -10);
    ASSERT_LE(down, 0);
    sawMinusTen |= down == -10;
  }
  EXPECT_TRUE(sawTen && sawZero && sawMinusTen);
  EXPECT_EQ(Core::RandomInt(0), 0);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_LE(Core::RandomInt(INT32_MAX), INT32_MAX);
    ASSERT_GE(Core::RandomInt(INT32_MIN), INT32_MIN);
  }

  // Rounding makes the end values half as likely as the inner ones: the
  // rectangle emitter relies on that for its sides 0..3.
  Core::SeedRandom(11);
  int counts[4] = {};
  const int draws = 400000;
  // Each result indexes counts, so it must stay within 0..3.
  for (int i = 0; i < draws; ++i) ++counts[Core::RandomInt(3)];
  // Worked numbers: rounding a uniform value in [0, 3] sends [0, 0.5) to 0 and [0.5, 1.5) to 1.
  // That gives 1/6 and 1/3 of 400000 draws, about 66666 and 133333, each within 4000.
  EXPECT_NEAR(counts[0], draws / 6, draws / 100);
  EXPECT_NEAR(counts[1], draws / 3, draws / 100);
  EXPECT_NEAR(counts[2], draws / 3, draws / 100);
  EXPECT_NEAR(counts[3], draws / 6, draws / 100);
}

struct Point {
  float x, y;
};
struct Colour {
  float R, G, B, A;
};

TEST(CoreRandom, PointsAndColoursLieOnTheLineBetweenTheirBounds) {
  Core::SeedRandom(5);
  const Point a{1, 2}, b{5, 10};
  const Colour c{0, 0.5f, 1, 1}, d{1, 0.5f, 0, 0};
  for (int i = 0; i < 1000; ++i) {
    const Point p = Core::RandomPointBetween(a, b);
    // t comes from x alone, and y is then checked against that same t.
    const float t = (p.x - a.x) / (b.x - a.x);  // one factor for both coordinates
    ASSERT_GE(t, 0.0f);
    ASSERT_LE(t, 1.0f);
    ASSERT_NEAR(p.y, a.y + (b.y - a.y) * t, 1e-4f);
    const Colour k = Core::RandomColorBetween(c, d);
    // G is 0.5 at both bounds, so it cannot move. B and A run from 1 to 0 while R runs from 0 to
    // 1, so they equal 1 - R only when every channel uses the same factor.
    ASSERT_NEAR(k.G, 0.5f, 1e-6f);
    ASSERT_NEAR(k.B, 1.0f - k.R, 1e-5f);  // one factor for all channels
    ASSERT_NEAR(k.A, 1.0f - k.R, 1e-5f);
  }
}

}  // namespace
