// The free lists of element storage: a thread recycles the blocks it takes, and does not hoard
// the blocks of another thread, as a processing thread freeing the records that the reader
// thread read would.
#include <ZOHM/Storage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::size_t kBlock = 48;

std::vector<void*> Take(zohm::ElementStorage& storage, std::size_t count) {
  std::vector<void*> blocks(count);
  for (void*& block : blocks)
    block = storage.Take(kBlock);
  return blocks;
}

void Give(zohm::ElementStorage& storage, const std::vector<void*>& blocks) {
  for (void* block : blocks)
    storage.Give(block, kBlock);
}

TEST(ElementStorage, RecyclesTheBlocksOfItsThread) {
  zohm::ElementStorage storage;
  const std::vector<void*> record = Take(storage, 10);
  Give(storage, record);
  EXPECT_EQ(storage.Kept(kBlock), record.size());
  EXPECT_EQ(storage.Take(kBlock), record.back()) << "the last block freed is not the next taken";
  storage.Give(record.back(), kBlock);
}

TEST(ElementStorage, KeepsNoMoreBlocksOfOtherThreadsThanItHadInUse) {
  zohm::ElementStorage reader, worker;
  Give(worker, Take(reader, 1000));
  EXPECT_EQ(worker.Kept(kBlock), 0u) << "a thread that took nothing kept blocks";

  const std::vector<void*> own = Take(worker, 10);
  Give(worker, Take(reader, 1000));
  Give(worker, own);
  EXPECT_EQ(worker.Kept(kBlock), own.size());
  EXPECT_EQ(reader.Kept(kBlock), 0u);
}

}  // namespace
