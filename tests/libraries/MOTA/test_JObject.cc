#include <MOTA/JObject.h>

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

class Hit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(Hit)
  explicit Hit(int n = 0) : number(n) {}
  int number;
};

class Cluster : public mota::JObject {
 public:
  MOTA_CLASS_NAME(Cluster)
};

// Counts destructions, to show what is deleted and what is not.
class Counted : public mota::JObject {
 public:
  MOTA_CLASS_NAME(Counted)
  explicit Counted(int& deaths) : deaths_(deaths) {}
  ~Counted() override { ++deaths_; }

 private:
  int& deaths_;
};

std::vector<int> Numbers(const std::vector<const Hit*>& hits) {
  std::vector<int> numbers;
  for (const Hit* hit : hits)
    numbers.push_back(hit->number);
  return numbers;
}

// Objects placed in memory against the order of insertion: look-ups must
// answer in insertion order, never in address order.
struct ReversedHits {
  std::array<Hit, 5> storage{Hit(4), Hit(3), Hit(2), Hit(1), Hit(0)};
  // Insertion order 0,1,2,3,4 walks storage from the highest address down.
  std::vector<const Hit*> in_insertion_order() const {
    return {&storage[4], &storage[3], &storage[2], &storage[1], &storage[0]};
  }
};

TEST(JObject, LookupsAnswerInInsertionOrderNotAddressOrder) {
  ReversedHits hits;
  Cluster cluster;
  for (const Hit* hit : hits.in_insertion_order())
    cluster.AddAssociatedObject(hit);
  cluster.AddAssociatedObject(&hits.storage[2]);  // again: keeps its first place

  std::vector<const Hit*> found;
  cluster.Get(found);
  EXPECT_EQ(Numbers(found), (std::vector<int>{0, 1, 2, 3, 4}));
  cluster.GetT(found);
  EXPECT_EQ(Numbers(found), (std::vector<int>{0, 1, 2, 3, 4}));
  const Hit* first = nullptr;
  cluster.GetSingle(first);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, 0);
  cluster.GetSingleT(first);
  EXPECT_EQ(first->number, 0);
}

TEST(JObject, ManyAssociationsKeepOneEntryEach) {
  std::vector<Hit> hits(100);
  Cluster cluster;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& hit : hits)
      cluster.AddAssociatedObject(&hit);
  }
  EXPECT_EQ(cluster.GetAssociatedObjects().size(), hits.size());
  EXPECT_TRUE(cluster.IsAssociated(&hits[57]));
  cluster.RemoveAssociatedObject(&hits[57]);
  EXPECT_FALSE(cluster.IsAssociated(&hits[57]));
  EXPECT_TRUE(cluster.IsAssociated(&hits[58]));
}

TEST(JObject, GetWalksAncestorsToTheGivenDepthEachOnce) {
  // top -> {a, mid}; mid -> {b, a, deep}; deep -> {c}; c -> top (a cycle)
  Hit a(1), b(2), c(3);
  Cluster top, mid, deep;
  top.AddAssociatedObject(&a);
  top.AddAssociatedObject(&mid);
  mid.AddAssociatedObject(&b);
  mid.AddAssociatedObject(&a);
  mid.AddAssociatedObject(&deep);
  deep.AddAssociatedObject(&c);
  c.AddAssociatedObject(&top);

  const std::map<int, std::vector<int>> expected_by_depth = {
      {1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}, {1000000, {1, 2, 3}}};
  for (const auto& [depth, expected] : expected_by_depth) {
    std::vector<const Hit*> found{&b};  // emptied first
    top.Get(found, "", depth);
    EXPECT_EQ(Numbers(found), expected) << "depth " << depth;
  }
  std::vector<const Cluster*> clusters;
  top.Get(clusters);
  EXPECT_EQ(clusters, (std::vector<const Cluster*>{&mid, &deep, &top}));
}

TEST(JObject, ClassNameSelectsByRecordedName) {
  Hit hit(7);
  Cluster cluster;
  cluster.AddAssociatedObject(&hit);
  const Hit* found = &hit;
  cluster.GetSingle(found, "Cluster");
  EXPECT_EQ(found, nullptr);
  std::vector<const mota::JObject*> any;
  cluster.Get(any, "Hit");  // a base type with the derived class's recorded name
  EXPECT_EQ(any.size(), 1u);
  cluster.Get(any);  // "JObject" is not the name any object recorded
  EXPECT_TRUE(any.empty());
}

TEST(JObject, OwnedObjectsDieWithTheOwnerAndNotWithItsCopy) {
  int deaths = 0;
  {
    auto owner = std::make_unique<Cluster>();
    owner->AddAssociatedObjectAutoDelete(new Counted(deaths));
    owner->AddAssociatedObjectAutoDelete(new Counted(deaths), false);
    {
      Cluster copy(*owner);
      EXPECT_EQ(copy.GetAssociatedObjects().size(), 1u);
      EXPECT_EQ(copy.id, owner->id);
    }
    EXPECT_EQ(deaths, 0);
    owner.reset();
    EXPECT_EQ(deaths, 2);
  }
  Cluster cleared;
  cleared.AddAssociatedObjectAutoDelete(new Counted(deaths));
  cleared.ClearAssociatedObjects();
  EXPECT_EQ(deaths, 3);
  EXPECT_TRUE(cleared.GetAssociatedObjects().empty());
}

TEST(JObject, AddStringFormatsAndAppendsTypeSuffixes) {
  Hit hit;
  mota::JObject::Row row;
  hit.AddString(row, "E", "%3.1f", 1.25);
  hit.append_types = true;
  hit.AddString(row, "E", "%3.1f", 1.25);
  hit.AddString(row, "n", "%d", 42);
  hit.AddString(row, "id", "%lu", 7ul);
  hit.AddString(row, "name", "%s", std::string("bar"));
  hit.AddString(row, "on", "%d", true);
  const mota::JObject::Row expected = {
      {"E", "1.2"},        {"E:double:1.25", "1.2"},   {"n:int:42", "42"},
      {"id:ulong:7", "7"}, {"name:string:bar", "bar"}, {"on:unknown:1", "1"}};
  EXPECT_EQ(row, expected);
}

TEST(JObject, LongFormattedValuesAreCutAt255Characters) {
  Hit hit;
  mota::JObject::Row row;
  hit.AddString(row, "text", "%s", std::string(1000, 'x'));
  EXPECT_EQ(row.at(0).second.size(), 255u);
}

TEST(JObject, ClassNameMacroNamesTheClass) {
  Hit hit;
  const mota::JObject& base = hit;
  EXPECT_STREQ(base.className(), "Hit");
  EXPECT_STREQ(Hit::static_className(), "Hit");
  mota::JObject::Row row;
  mota::JObject plain(0x1234);
  plain.toStrings(row);
  EXPECT_EQ(row, (mota::JObject::Row{{"JObject", "0x00001234"}}));
}

}  // namespace
