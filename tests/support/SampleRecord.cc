#include "SampleRecord.h"

#include <ZOHM/zohm_s.hpp>

#include <cmath>

namespace sample {

namespace {

float F(double value) {
  return static_cast<float>(value);
}

/// The attributes every truth point and shower shares, and its trackID child.
template <class Element>
void SetTrackAttributes(Element& e, const TruthPoint& p) {
  e.setPx(F(p.px));
  e.setPy(F(p.py));
  e.setPz(F(p.pz));
  e.setT(F(p.t));
  e.setPtype(p.ptype);
  e.setPrimary(p.primary);
  e.setTrack(p.track);
  e.addTrackIDs(1, -1).front().setItrack(p.track);
}

template <class Element>
void SetXYZ(Element& e, const TruthPoint& p) {
  e.setX(F(p.x));
  e.setY(F(p.y));
  e.setZ(F(p.z));
}

template <class Element>
void SetRPhiZ(Element& e, const TruthPoint& p) {
  e.setR(F(std::hypot(p.x, p.y)));
  e.setPhi(F(std::atan2(p.y, p.x)));
  e.setZ(F(p.z));
}

template <class Element>
void SetFourMomentum(Element& momentum, const FourVector& p) {
  momentum.setE(F(p.E));
  momentum.setPx(F(p.px));
  momentum.setPy(F(p.py));
  momentum.setPz(F(p.pz));
}

void WriteReaction(const SampleEvent& event, zohm_s::PhysicsEvent& physics) {
  zohm_s::Reaction& reaction = physics.addReactions(1, -1).front();
  reaction.setType(event.reaction_type);
  reaction.setWeight(1.0f);
  zohm_s::Beam& beam = reaction.addBeams(1, -1).front();
  beam.setType(Gamma);
  SetFourMomentum(beam.addMomenta(1, -1).front(),
                  FourVector{event.beam_energy, 0.0, 0.0, event.beam_energy});
  zohm_s::Properties& beam_properties = beam.addPropertiesList(1, -1).front();
  beam_properties.setCharge(0);
  beam_properties.setMass(0.0f);
  zohm_s::Target& target = reaction.addTargets(1, -1).front();
  const double mp = ParticleMass(Proton);
  target.setType(Proton);
  SetFourMomentum(target.addMomenta(1, -1).front(), FourVector{mp, 0.0, 0.0, 0.0});
  zohm_s::Properties& target_properties = target.addPropertiesList(1, -1).front();
  target_properties.setCharge(1);
  target_properties.setMass(F(mp));

  zohm_s::Vertex& vertex = reaction.addVertices(1, -1).front();
  zohm_s::Origin& origin = vertex.addOrigins(1, -1).front();
  origin.setT(F(event.vertex_time));
  origin.setVx(F(event.vertex[0]));
  origin.setVy(F(event.vertex[1]));
  origin.setVz(F(event.vertex[2]));
  for (const Thrown& thrown : event.thrown) {
    zohm_s::Product& product = vertex.addProducts(1, -1).front();
    product.setType(thrown.type);
    product.setPdgtype(PDGtype(thrown.type));
    product.setId(thrown.id);
    product.setParentid(thrown.parent);
    product.setMech(0);
    product.setDecayVertex(0);
    SetFourMomentum(product.addMomenta(1, -1).front(), thrown.p);
    zohm_s::Properties& properties = product.addPropertiesList(1, -1).front();
    properties.setCharge(ParticleCharge(thrown.type));
    properties.setMass(F(ParticleMass(thrown.type)));
  }
}

void WriteCentral(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::CentralDC& cdc = view.addCentralDCs(1, -1).front();
  for (const auto& [key, channel] : event.cdc) {
    zohm_s::CdcStraw& straw = cdc.addCdcStraws(1, -1).front();
    straw.setRing(std::get<0>(key));
    straw.setStraw(std::get<1>(key));
    for (const Hit& h : channel.hits) {
      zohm_s::CdcStrawHit& hit = straw.addCdcStrawHits(1, -1).front();
      hit.setQ(F(h.q));
      hit.setT(F(h.t));
    }
    for (const Hit& h : channel.truth) {
      zohm_s::CdcStrawTruthHit& hit = straw.addCdcStrawTruthHits(1, -1).front();
      hit.setQ(F(h.q));
      hit.setT(F(h.t));
      hit.setD(F(h.d));
      hit.setItrack(h.track);
      hit.setPtype(h.ptype);
    }
  }
  for (const TruthPoint& p : event.cdc_points) {
    zohm_s::CdcTruthPoint& point = cdc.addCdcTruthPoints(1, -1).front();
    SetTrackAttributes(point, p);
    SetRPhiZ(point, p);
    point.setDEdx(F(p.dEdx));
  }
}

/// The forward chambers' numbering: 8 modules of 3 layers for the 24 wire layers.
int FdcModule(int layer) {
  return (layer - 1) / 3 + 1;
}
int FdcLayerInModule(int layer) {
  return (layer - 1) % 3 + 1;
}

void WriteForward(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::ForwardDC& fdc = view.addForwardDCs(1, -1).front();
  std::map<int, zohm_s::FdcChamber*> chambers;
  auto chamber = [&](int layer) -> zohm_s::FdcChamber& {
    zohm_s::FdcChamber*& c = chambers[layer];
    if (!c) {
      c = &fdc.addFdcChambers(1, -1).front();
      c->setModule(FdcModule(layer));
      c->setLayer(FdcLayerInModule(layer));
    }
    return *c;
  };
  for (const auto& [key, channel] : event.fdc) {
    const auto [layer, plane, element] = key;
    zohm_s::FdcChamber& c = chamber(layer);
    if (plane == 2) {
      zohm_s::FdcAnodeWire& wire = c.addFdcAnodeWires(1, -1).front();
      wire.setWire(element);
      for (const Hit& h : channel.hits) {
        zohm_s::FdcAnodeHit& hit = wire.addFdcAnodeHits(1, -1).front();
        hit.setDE(F(h.q));
        hit.setT(F(h.t));
      }
      for (const Hit& h : channel.truth) {
        zohm_s::FdcAnodeTruthHit& hit = wire.addFdcAnodeTruthHits(1, -1).front();
        hit.setDE(F(h.q));
        hit.setT(F(h.t));
        hit.setT_unsmeared(F(h.t));
        hit.setD(F(h.d));
        hit.setItrack(h.track);
        hit.setPtype(h.ptype);
      }
    } else {
      zohm_s::FdcCathodeStrip& strip = c.addFdcCathodeStrips(1, -1).front();
      strip.setPlane(plane);
      strip.setStrip(element);
      for (const Hit& h : channel.hits) {
        zohm_s::FdcCathodeHit& hit = strip.addFdcCathodeHits(1, -1).front();
        hit.setQ(F(h.q));
        hit.setT(F(h.t));
      }
      for (const Hit& h : channel.truth) {
        zohm_s::FdcCathodeTruthHit& hit = strip.addFdcCathodeTruthHits(1, -1).front();
        hit.setQ(F(h.q));
        hit.setT(F(h.t));
        hit.setItrack(h.track);
        hit.setPtype(h.ptype);
      }
    }
  }
  for (const TruthPoint& p : event.fdc_points) {
    zohm_s::FdcTruthPoint& point = chamber(p.where).addFdcTruthPoints(1, -1).front();
    SetTrackAttributes(point, p);
    SetXYZ(point, p);
    point.setE(F(p.E));
    point.setDEdx(F(p.dEdx));
  }
}

void WriteStartCounter(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::StartCntr& sc = view.addStartCntrs(1, -1).front();
  for (const auto& [key, channel] : event.sc) {
    zohm_s::StcPaddle& paddle = sc.addStcPaddles(1, -1).front();
    paddle.setSector(std::get<0>(key));
    for (const Hit& h : channel.hits) {
      zohm_s::StcHit& hit = paddle.addStcHits(1, -1).front();
      hit.setDE(F(h.q));
      hit.setT(F(h.t));
    }
    for (const Hit& h : channel.truth) {
      zohm_s::StcTruthHit& hit = paddle.addStcTruthHits(1, -1).front();
      hit.setDE(F(h.q));
      hit.setT(F(h.t));
      hit.setItrack(h.track);
      hit.setPtype(h.ptype);
    }
  }
  for (const TruthPoint& p : event.sc_points) {
    zohm_s::StcTruthPoint& point = sc.addStcTruthPoints(1, -1).front();
    SetTrackAttributes(point, p);
    SetRPhiZ(point, p);
    point.setE(F(p.E));
    point.setDEdx(F(p.dEdx));
    point.setSector(p.where);
  }
}

void WriteBarrel(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::BarrelEMcal& bcal = view.addBarrelEMcals(1, -1).front();
  for (const auto& [key, channel] : event.bcal) {
    zohm_s::BcalCell& cell = bcal.addBcalCells(1, -1).front();
    cell.setModule(std::get<0>(key));
    cell.setLayer(std::get<1>(key));
    cell.setSector(std::get<2>(key));
    for (const Hit& h : channel.hits) {
      if (h.end == 0) {
        zohm_s::BcalSiPMUpHit& hit = cell.addBcalSiPMUpHits(1, -1).front();
        hit.setE(F(h.q));
        hit.setT(F(h.t));
      } else {
        zohm_s::BcalSiPMDownHit& hit = cell.addBcalSiPMDownHits(1, -1).front();
        hit.setE(F(h.q));
        hit.setT(F(h.t));
      }
    }
    for (const Hit& h : channel.adc) {
      zohm_s::BcalfADCDigiHit& hit = cell.addBcalfADCDigiHits(1, -1).front();
      hit.setEnd(h.end);
      hit.setPulse_integral(static_cast<int>(h.q));
      hit.setPulse_time(static_cast<int>(h.t));
    }
    for (const Hit& h : channel.tdc) {
      zohm_s::BcalTDCDigiHit& hit = cell.addBcalTDCDigiHits(1, -1).front();
      hit.setEnd(h.end);
      hit.setTime(F(h.t));
    }
    for (const Hit& h : channel.truth) {
      zohm_s::BcalTruthHit& hit = cell.addBcalTruthHits(1, -1).front();
      hit.setE(F(h.q));
      hit.setT(F(h.t));
      hit.setZLocal(F(h.d));
      hit.setIncident_id(0);
    }
  }
  for (const TruthPoint& p : event.bcal_showers) {
    zohm_s::BcalTruthShower& shower = bcal.addBcalTruthShowers(1, -1).front();
    SetTrackAttributes(shower, p);
    SetRPhiZ(shower, p);
    shower.setE(F(p.E));
  }
}

void WriteTimeOfFlight(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::ForwardTOF& tof = view.addForwardTOFs(1, -1).front();
  for (const auto& [key, channel] : event.tof) {
    zohm_s::FtofCounter& counter = tof.addFtofCounters(1, -1).front();
    counter.setPlane(std::get<0>(key));
    counter.setBar(std::get<1>(key));
    for (const Hit& h : channel.hits) {
      zohm_s::FtofHit& hit = counter.addFtofHits(1, -1).front();
      hit.setEnd(h.end);
      hit.setDE(F(h.q));
      hit.setT(F(h.t));
    }
    for (const Hit& h : channel.truth) {
      zohm_s::FtofTruthHit& hit = counter.addFtofTruthHits(1, -1).front();
      hit.setEnd(h.end);
      hit.setDE(F(h.q));
      hit.setT(F(h.t));
      zohm_s::FtofTruthExtra& extra = hit.addFtofTruthExtras(1, -1).front();
      extra.setItrack(h.track);
      extra.setPtype(h.ptype);
      extra.setDist(F(h.dist));
      extra.setX(F(h.at.x));
      extra.setY(F(h.at.y));
      extra.setZ(F(h.at.z));
      extra.setPx(F(h.at.px));
      extra.setPy(F(h.at.py));
      extra.setPz(F(h.at.pz));
      extra.setE(F(h.at.E));
    }
  }
  for (const TruthPoint& p : event.tof_points) {
    zohm_s::FtofTruthPoint& point = tof.addFtofTruthPoints(1, -1).front();
    SetTrackAttributes(point, p);
    SetXYZ(point, p);
    point.setE(F(p.E));
  }
}

void WriteForwardCalorimeter(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::ForwardEMcal& fcal = view.addForwardEMcals(1, -1).front();
  for (const auto& [key, channel] : event.fcal) {
    zohm_s::FcalBlock& block = fcal.addFcalBlocks(1, -1).front();
    block.setRow(std::get<0>(key));
    block.setColumn(std::get<1>(key));
    for (const Hit& h : channel.hits) {
      zohm_s::FcalHit& hit = block.addFcalHits(1, -1).front();
      hit.setE(F(h.q));
      hit.setT(F(h.t));
    }
    for (const Hit& h : channel.truth) {
      zohm_s::FcalTruthHit& hit = block.addFcalTruthHits(1, -1).front();
      hit.setE(F(h.q));
      hit.setT(F(h.t));
    }
  }
  for (const TruthPoint& p : event.fcal_showers) {
    zohm_s::FcalTruthShower& shower = fcal.addFcalTruthShowers(1, -1).front();
    SetTrackAttributes(shower, p);
    SetXYZ(shower, p);
    shower.setE(F(p.E));
  }
}

template <class TaggerChannel>
void WriteTaggerHits(const Channel& channel, double beam_energy, TaggerChannel& element) {
  element.setE(F(channel.energy));
  for (const Hit& h : channel.hits) {
    zohm_s::TaggerHit& hit = element.addTaggerHits(1, -1).front();
    hit.setNpe(static_cast<int>(h.q));
    hit.setT(F(h.t));
    hit.setTADC(F(h.d));
  }
  for (const Hit& h : channel.truth) {
    zohm_s::TaggerTruthHit& hit = element.addTaggerTruthHits(1, -1).front();
    hit.setE(F(beam_energy));
    hit.setDE(F(h.q));
    hit.setT(F(h.t));
    hit.setBg(0);
  }
}

void WriteTagger(const SampleEvent& event, zohm_s::HitView& view) {
  zohm_s::Tagger& tagger = view.addTaggers(1, -1).front();
  for (const auto& [key, channel] : event.tagm) {
    zohm_s::MicroChannel& micro = tagger.addMicroChannels(1, -1).front();
    micro.setColumn(std::get<0>(key));
    micro.setRow(0);
    WriteTaggerHits(channel, event.beam_energy, micro);
  }
  for (const auto& [key, channel] : event.tagh) {
    zohm_s::HodoChannel& hodo = tagger.addHodoChannels(1, -1).front();
    hodo.setCounterId(std::get<0>(key));
    WriteTaggerHits(channel, event.beam_energy, hodo);
  }
}

}  // namespace

void FillRecord(const SampleEvent& event, zohm_s::ZOHM& record) {
  zohm_s::PhysicsEvent& physics = record.addPhysicsEvents(1, -1).front();
  physics.setEventNo(event.event_number);
  physics.setRunNo(event.run_number);
  WriteReaction(event, physics);
  zohm_s::HitView& view = physics.addHitViews(1, -1).front();
  WriteCentral(event, view);
  WriteForward(event, view);
  WriteStartCounter(event, view);
  WriteBarrel(event, view);
  WriteTimeOfFlight(event, view);
  WriteForwardCalorimeter(event, view);
  WriteTagger(event, view);
  zohm_s::RFtime& rf = view.addRFtimes(1, -1).front();
  rf.setJtag("");
  rf.setTsync(F(event.bunch_time));
}

}  // namespace sample
