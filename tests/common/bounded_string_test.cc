#include "common/bounded_string.h"

#include <gtest/gtest.h>

TEST(BoundedString, AssignAndAppendKeepTheFirstCharactersUpToTheCapacity) {
  BoundedString<6> word = "MARGINS";
  EXPECT_EQ(word, "MARGIN");
  EXPECT_EQ(word.Length(), 6u);

  BoundedString<5> text = "abc";
  text.Append("defg");
  EXPECT_EQ(text, "abcde");
  text.Append('x');
  EXPECT_EQ(text, "abcde");

  BoundedString<3> fromLonger = BoundedString<8>("Orvex");
  EXPECT_EQ(fromLonger, "Orv");
}

TEST(BoundedString, HoldsEveryByteValue) {
  std::string bytes;
  for (int b = 0; b < 255; ++b) bytes += static_cast<char>(b);
  BoundedString<255> all = bytes;
  ASSERT_EQ(all.Length(), 255u);
  EXPECT_EQ(all.ByteAt(0), 0);
  EXPECT_EQ(all.ByteAt(200), 200);
  EXPECT_EQ(all.View(), bytes);
}

TEST(BoundedString, EraseAndTruncate) {
  BoundedString<255> line = "DEF F1 = [UP]";
  line.Erase(0, 4);
  EXPECT_EQ(line, "F1 = [UP]");
  line.Erase(5, 100);
  EXPECT_EQ(line, "F1 = ");
  line.Truncate(2);
  EXPECT_EQ(line, "F1");
  line.Erase(9, 1);
  EXPECT_EQ(line, "F1");
  EXPECT_TRUE(line.StartsWith("F"));
  line.Clear();
  EXPECT_TRUE(line.Empty());
}
