#ifndef TESTS_SRC_ZOHMTESTING_HH
#define TESTS_SRC_ZOHMTESTING_HH

#include <ZOHM/zohm_s.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace simtest {

/// One product of a written vertex: GEANT type, PDG type, momentum and energy (GeV).
struct WrittenProduct {
  int type;
  int pdgtype;
  float px, py, pz, E;
};
struct WrittenVertex {
  int eventNo;
  float vx, vy, vz, t;  // cm, ns
  std::vector<WrittenProduct> products;
};

/// Writes one record per entry, each holding the given vertices.
inline void WriteEventFile(const std::string& path,
                           const std::vector<std::vector<WrittenVertex>>& events) {
  std::ofstream file(path, std::ios::binary);
  zohm_s::ostream stream(file);
  for (const auto& vertices : events) {
    zohm_s::ZOHM record;
    zohm_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
    event.setEventNo(vertices.empty() ? 0 : vertices.front().eventNo);
    event.setRunNo(9000);
    zohm_s::Reaction& reaction = event.addReactions(1, -1).front();
    for (const WrittenVertex& v : vertices) {
      zohm_s::Vertex& vertex = reaction.addVertices(1, -1).front();
      zohm_s::Origin& origin = vertex.addOrigins(1, -1).front();
      origin.setVx(v.vx);
      origin.setVy(v.vy);
      origin.setVz(v.vz);
      origin.setT(v.t);
      for (const WrittenProduct& p : v.products) {
        zohm_s::Product& product = vertex.addProducts(1, -1).front();
        product.setType(static_cast<Particle_t>(p.type));
        product.setPdgtype(p.pdgtype);
        zohm_s::Momentum& momentum = product.addMomenta(1, -1).front();
        momentum.setPx(p.px);
        momentum.setPy(p.py);
        momentum.setPz(p.pz);
        momentum.setE(p.E);
      }
    }
    stream << record;
  }
}

}  // namespace simtest

#endif
