// A stock of one shared text: its copies hold the text as plain copies do, whatever the count
// taken ahead, and what it did not hand out it gives back.
#include "sim/input/regfile/shared_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace regfile {
namespace {

// Longer than a string keeps in itself.
const std::string kPath = "Drivers\\PCMCIA\\Vendor_0000\\Key0";

TEST(SharedTextStockTest, CopiesCountAsHoldersOnceTheStockHasGone) {
  // Around the step at which the stock takes its holds ahead, and past several of them.
  for (const std::size_t copies : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                   std::size_t{65}, std::size_t{200}}) {
    const SharedText text(kPath);
    std::vector<SharedText> taken;
    {
      SharedTextStock stock(text);
      for (std::size_t i = 0; i < copies; ++i) taken.push_back(stock.Take());
    }
    EXPECT_EQ(text.Holders(), 1 + copies) << copies << " copies";
    for (const SharedText& copy : taken) {
      EXPECT_TRUE(copy.Shares(text));
      EXPECT_EQ(copy, kPath);
    }
    taken.clear();
    EXPECT_EQ(text.Holders(), 1u) << copies << " copies";
  }
}

TEST(SharedTextStockTest, ResetGivesBackTheOldTextsHoldsAndKeepsItsCopies) {
  SharedText first(kPath);
  const SharedText second(kPath + "\\Sub");
  SharedTextStock stock(first);
  const SharedText a = stock.Take();
  stock.Reset(second);
  const SharedText b = stock.Take();
  EXPECT_EQ(first.Holders(), 2u);  // `first` and `a`
  first = SharedText();            // the copy alone keeps the text
  EXPECT_EQ(a, kPath);
  EXPECT_TRUE(b.Shares(second));
  stock.Reset(SharedText());
  EXPECT_EQ(second.Holders(), 2u);  // `second` and `b`
  EXPECT_TRUE(stock.Take().empty());
}

TEST(SharedTextStockTest, MovedStockHandsOutWhatWasTakenAhead) {
  const SharedText text(kPath);
  SharedTextStock from(text);
  SharedText a = from.Take();
  SharedTextStock to(std::move(from));
  SharedText b = to.Take();
  EXPECT_TRUE(b.Shares(text));
  EXPECT_EQ(text.Holders(), 2u + 64u);  // `text`, the stock's own, the step ahead (a and b in it)
  static_cast<void>(a);
}

TEST(SharedTextStockTest, CopiesDroppedOnAnotherThreadWhileTheStockHandsOutMore) {
  const SharedText text(kPath);
  std::vector<SharedText> batch;
  {
    SharedTextStock stock(text);
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 100; ++i) batch.push_back(stock.Take());
      std::thread reader([taken = std::move(batch)]() mutable {
        for (const SharedText& copy : taken) EXPECT_EQ(copy.size(), kPath.size());
        taken.clear();
      });
      batch.clear();
      for (int i = 0; i < 10; ++i) batch.push_back(stock.Take());
      reader.join();
      batch.clear();
    }
  }
  EXPECT_EQ(text.Holders(), 1u);
}

// Readers know a text by its letters' address (the registry's sink does, keeping a null address
// for "none yet"): every copy shows the same letters, and no text shows a null address.
TEST(SharedTextTest, CopiesShowTheOneTextsLettersAndNoTextIsAtANullAddress) {
  for (const std::string& letters : {std::string(), std::string("s"), kPath}) {
    const SharedText text(letters);
    const SharedText copy = text;  // NOLINT(performance-unnecessary-copy-initialization)
    SharedText moved = SharedText(copy);
    EXPECT_EQ(copy.view().data(), text.view().data()) << letters;
    EXPECT_EQ(moved.view().data(), text.view().data()) << letters;
    EXPECT_EQ(moved.view(), letters);
    EXPECT_EQ(std::string_view(moved.c_str()), letters);
    EXPECT_NE(text.view().data(), nullptr) << letters;
  }
  EXPECT_NE(SharedText().view().data(), nullptr);
  EXPECT_EQ(SharedText().view(), "");
}

}  // namespace
}  // namespace regfile
