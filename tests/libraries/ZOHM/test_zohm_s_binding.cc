// The "s" object binding in memory: list editing, ownership and attribute lookup.

#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using ::testing::ElementsAreArray;

namespace {

/// The `id` of every product of the record's product host list, in host-list order.
std::vector<int> ProductIds(zohm_s::ZOHM& record) {
  std::vector<int> ids;
  zohm_s::ProductList all = record.getProducts();
  for (auto p = all.begin(); p != all.end(); ++p)
    ids.push_back(p->getId());
  return ids;
}

std::vector<int> Ids(zohm_s::ProductList& view) {
  std::vector<int> ids;
  for (auto p = view.begin(); p != view.end(); ++p)
    ids.push_back(p->getId());
  return ids;
}

/// A vertex with products 1 2 3.
zohm_s::Vertex& VertexOfThree(zohm_s::ZOHM& record) {
  zohm_s::Vertex& vertex =
      record.addPhysicsEvents(1, -1).front().addReactions(1, -1).front().addVertices(1, -1).front();
  zohm_s::ProductList made = vertex.addProducts(3, -1);
  int id = 1;
  for (auto p = made.begin(); p != made.end(); ++p)
    p->setId(id++);
  return vertex;
}

TEST(ZohmViews, AddAtEveryPosition) {
  struct Case {
    int start;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {{-1, {1, 2, 3, 9}}, {3, {1, 2, 3, 9}}, {0, {9, 1, 2, 3}},
                                   {1, {1, 9, 2, 3}},  {2, {1, 2, 9, 3}}, {-2, {1, 9, 2, 3}},
                                   {-3, {9, 1, 2, 3}}};
  for (const Case& c : cases) {
    zohm_s::ZOHM record;
    zohm_s::Vertex& vertex = VertexOfThree(record);
    zohm_s::ProductList added = vertex.addProducts(1, c.start);
    ASSERT_EQ(added.size(), 1);
    added.front().setId(9);
    EXPECT_THAT(Ids(vertex.getProducts()), ElementsAreArray(c.order)) << c.start;
    EXPECT_EQ(vertex.getProducts().size(), 4);
    EXPECT_EQ(&vertex.getProducts().front(), &vertex.getProduct(0));
  }
  zohm_s::ZOHM record;
  zohm_s::Vertex& vertex = VertexOfThree(record);
  EXPECT_EQ(vertex.addProducts(0, 1).size(), 0);
  EXPECT_THROW(vertex.addProducts(1, 5), std::runtime_error);
  EXPECT_EQ(vertex.getProducts().size(), 3);
}

TEST(ZohmViews, DeleteFromEveryPosition) {
  struct Case {
    int count, start;
    std::vector<int> left;
  };
  const std::vector<Case> cases = {
      {-1, 0, {}},  {5, 0, {}},        {1, 0, {2, 3}},     {1, 1, {1, 3}},
      {-1, 1, {1}}, {1, -1, {1, 2}},   {-1, -2, {1}},      {2, -3, {3}},
      {-1, -5, {}}, {1, 5, {1, 2, 3}}, {1, -5, {1, 2, 3}}, {0, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    zohm_s::ZOHM record;
    zohm_s::Vertex& vertex = VertexOfThree(record);
    vertex.deleteProducts(c.count, c.start);
    EXPECT_THAT(Ids(vertex.getProducts()), ElementsAreArray(c.left)) << c.count << "," << c.start;
    EXPECT_THAT(ProductIds(record), ElementsAreArray(c.left));
    if (!c.left.empty()) {
      EXPECT_EQ(vertex.getProducts().front().getId(), c.left.front());
      EXPECT_EQ(vertex.getProducts().back().getId(), c.left.back());
    }
  }
}

TEST(ZohmViews, ParentsShareHostListsInRuns) {
  zohm_s::ZOHM record;
  zohm_s::Reaction& reaction = record.addPhysicsEvents(1, -1).front().addReactions(1, -1).front();
  zohm_s::VertexList vertices = reaction.addVertices(2, -1);
  zohm_s::Vertex& a = vertices.front();
  zohm_s::Vertex& b = vertices.back();
  a.addProducts(1, -1).front().setId(1);
  b.addProducts(1, -1).front().setId(3);
  a.addProducts(1, -1).front().setId(2);
  EXPECT_THAT(ProductIds(record), ElementsAreArray({1, 2, 3}));
  EXPECT_THAT(Ids(a.getProducts()), ElementsAreArray({1, 2}));

  // An emptied view appends: refilled, its elements go after b's.
  a.deleteProducts(-1, 0);
  a.addProducts(2, -1).front().setId(4);
  EXPECT_THAT(ProductIds(record), ElementsAreArray({3, 4, 0}));

  // Deleting an element deletes its subtree from every host list.
  a.getProduct(0).addMomenta(1, -1);
  b.getProduct(0).addMomenta(1, -1).front().setE(7);
  reaction.deleteVertices(1, 0);
  EXPECT_THAT(ProductIds(record), ElementsAreArray({3}));
  ASSERT_EQ(record.getMomenta().size(), 1);
  EXPECT_EQ(record.getMomenta().front().getE(), 7.0f);

  record.deletePhysicsEvents(-1, 0);
  EXPECT_EQ(record.getReactions().size() + record.getVertices().size() +
                record.getProducts().size() + record.getMomenta().size(),
            0);
}

// An emptied view must not refill inside, or in front of a deleted entry of, the
// run of the parent whose first child once followed it.
TEST(ZohmViews, EmptiedViewStaysOutOfItsNeighboursRun) {
  zohm_s::ZOHM record;
  zohm_s::VertexList vertices =
      record.addPhysicsEvents(1, -1).front().addReactions(1, -1).front().addVertices(2, -1);
  zohm_s::Vertex& a = vertices.front();
  zohm_s::Vertex& b = vertices.back();
  a.addProducts(1, -1).front().setId(1);
  b.addProducts(1, -1).front().setId(3);
  a.deleteProducts(-1, 0);
  b.addProducts(1, 0).front().setId(2);
  a.addProducts(1, -1).front().setId(4);
  EXPECT_THAT(Ids(b.getProducts()), ElementsAreArray({2, 3}));
  EXPECT_THAT(Ids(a.getProducts()), ElementsAreArray({4}));
  EXPECT_THAT(ProductIds(record), ElementsAreArray({2, 3, 4}));

  a.deleteProducts(-1, 0);
  EXPECT_THROW(a.getProducts().front(), std::runtime_error);
  EXPECT_THROW(a.getProducts().back(), std::runtime_error);
  b.deleteProducts(-1, 0);
  a.addProducts(1, -1).front().setId(5);
  b.addProducts(1, -1).front().setId(6);
  EXPECT_THAT(Ids(a.getProducts()), ElementsAreArray({5}));
  EXPECT_THAT(ProductIds(record), ElementsAreArray({5, 6}));
}

// Clearing empties every host list at once; the record then fills as a new one.
TEST(ZohmViews, ClearedRecordIsEmptyAndFillsAgain) {
  zohm_s::ZOHM record;
  for (int round = 0; round < 2; ++round) {
    VertexOfThree(record).getProduct(1).addMomenta(1, -1).front().setE(5);
    record.getPhysicsEvent(0).addReactions(1, -1);
    EXPECT_THAT(ProductIds(record), ElementsAreArray({1, 2, 3}));
    EXPECT_EQ(record.getPhysicsEvents().size(), 1);
    EXPECT_EQ(record.getReactions().size(), 2);
    record.clear();
    EXPECT_EQ(record.getPhysicsEvents().size() + record.getReactions().size() +
                  record.getVertices().size() + record.getProducts().size() +
                  record.getMomenta().size(),
              0);
  }
}

TEST(ZohmViews, WholeHostListViewsAreImmutable) {
  zohm_s::ZOHM record;
  VertexOfThree(record);
  zohm_s::ProductList all = record.getProducts();
  try {
    all.add(1, -1);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ZOHM_ElementList error - attempt to add to immutable list");
  }
  try {
    all.del(-1, 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ZOHM_ElementList error - attempt to delete from immutable list");
  }
  EXPECT_EQ(record.getProducts().size(), 3);
}

TEST(ZohmViews, EmptyLinksAndNewElements) {
  zohm_s::ZOHM record;
  zohm_s::Product& product = VertexOfThree(record).getProduct(0);
  EXPECT_EQ(product.getType(), Unknown);
  EXPECT_EQ(product.getPdgtype(), 0);
  try {
    product.getMomentum();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "zohm_s::Product::getMomentum error - the link holds no element");
  }
  // A link may be given two elements; only the first is written and read back.
  product.addMomenta(1, -1).front().setE(1);
  product.addMomenta(1, -1).front().setE(2);
  EXPECT_EQ(product.getMomenta().size(), 2);
  std::stringstream bytes;
  {
    zohm_s::ostream out(bytes);
    out << record;
  }
  zohm_s::istream in(bytes);
  zohm_s::ZOHM back;
  in >> back;
  ASSERT_EQ(back.getMomenta().size(), 1);
  EXPECT_EQ(back.getMomenta().front().getE(), 1.0f);
}

TEST(ZohmLookup, AttributesOfEnclosingElements) {
  zohm_s::ZOHM record;
  zohm_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
  event.setRunNo(9000);
  zohm_s::HitView& view = event.addHitViews(1, -1).front();
  zohm_s::FdcChamber& chamber = view.addForwardDCs(1, -1).front().addFdcChambers(1, -1).front();
  zohm_s::FdcAnodeWire& wire = chamber.addFdcAnodeWires(1, -1).front();
  wire.setWire(17);
  zohm_s::FdcAnodeHit& hit = wire.addFdcAnodeHits(1, -1).front();
  zohm_s::FdcAnodeTruthHit& truth = wire.addFdcAnodeTruthHits(1, -1).front();
  chamber.setLayer(2);  // set after the hits were made: read at every call
  EXPECT_EQ(hit.getLayer(), 2);
  EXPECT_EQ(hit.getWire(), 17);
  EXPECT_EQ(hit.getRunNo(), 9000);
  truth.setT(3.5f);
  truth.setT_unsmeared(4.5f);
  EXPECT_EQ(*static_cast<const float*>(truth.getAttribute("t")), 3.5f);
  EXPECT_EQ(*static_cast<const float*>(truth.getAttribute("t_unsmeared")), 4.5f);
  EXPECT_EQ(truth.getAttribute("T"), nullptr);
  EXPECT_EQ(truth.getAttribute("layer"), chamber.getAttribute("layer"));
  EXPECT_EQ(view.getAttribute("version"), nullptr);
  EXPECT_EQ(view.getVersion(), 2.0f);
  EXPECT_EQ(record.getAttribute("runNo"), nullptr);

  // A class under two parents answers from its actual parent.
  zohm_s::Tagger& tagger = view.addTaggers(1, -1).front();
  zohm_s::MicroChannel& micro = tagger.addMicroChannels(1, -1).front();
  micro.setRow(5);
  micro.setE(8.5f);
  zohm_s::HodoChannel& hodo = tagger.addHodoChannels(1, -1).front();
  hodo.setCounterId(33);
  zohm_s::TaggerHit& micro_hit = micro.addTaggerHits(1, -1).front();
  zohm_s::TaggerHit& hodo_hit = hodo.addTaggerHits(1, -1).front();
  EXPECT_EQ(micro_hit.getRow(), 5);
  EXPECT_EQ(micro_hit.getE(), 8.5f);
  EXPECT_EQ(hodo_hit.getCounterId(), 33);
  EXPECT_EQ(hodo_hit.getAttribute("row"), nullptr);
  try {
    hodo_hit.getRow();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("zohm_s::TaggerHit::getRow error - "));
  }
  // Fixed attributes come from the template, never from a lookup.
  EXPECT_EQ(micro_hit.getMaxOccurs(), "unbounded");
  EXPECT_EQ(record.getClass(), "s");
  EXPECT_EQ(view.addRFtimes(1, -1).front().getTunit(), "ns");
}

TEST(ZohmLookup, TypedGettersOfSharedClasses) {
  zohm_s::ZOHM record;
  zohm_s::Reaction& reaction = record.addPhysicsEvents(1, -1).front().addReactions(1, -1).front();
  reaction.setType(4);
  zohm_s::Product& product = reaction.addVertices(1, -1).front().addProducts(1, -1).front();
  product.setType(Proton);
  zohm_s::Momentum& momentum = product.addMomenta(1, -1).front();
  EXPECT_EQ(momentum.getType(), static_cast<int>(Proton));
  EXPECT_EQ(reaction.getVertex(0).getType(), 4);
  zohm_s::PropertiesList properties = product.addPropertiesList(1, -1);
  EXPECT_EQ(properties.front().getMinOccurs(), 0);
}

}  // namespace
