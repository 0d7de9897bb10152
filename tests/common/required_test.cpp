// A link set after its holder is built: called unset it fails with its name; the holder lists it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/Required.h"

TEST(Required, CalledUnsetItThrowsNamingItselfAndOnceSetItPassesArgumentsAndResults) {
  TRequired<int(int, const std::string&)> Link{"Test link"};
  try {
    Link(1, "x");
    FAIL() << "an unset link was called without a failure";
  } catch (const std::logic_error& Error) {
    EXPECT_NE(std::string(Error.what()).find("Test link"), std::string::npos) << Error.what();
  }
  std::vector<std::string> Unset;
  Link.ListIfUnset(Unset);
  EXPECT_EQ(Unset, std::vector<std::string>{"Test link"});

  Link = [](int Number, const std::string& Text) { return Number + static_cast<int>(Text.size()); };
  EXPECT_EQ(Link(2, "abc"), 5);
  Unset.clear();
  Link.ListIfUnset(Unset);
  EXPECT_TRUE(Unset.empty());
}
