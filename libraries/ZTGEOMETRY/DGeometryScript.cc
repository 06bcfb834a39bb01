#include <ZTGEOMETRY/DGeometryScript.h>

#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoPcon.h>
#include <TGeoVolume.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace geometry_script {

namespace {

/// The objects the replay refers back to: media by number, volumes by creation order.
class Replayer {
 public:
  explicit Replayer(const Script& script) : s_(script) {}

  TGeoManager* Run() {
    if (gGeoManager == nullptr) throw std::logic_error("nerisroot: no current geometry manager");
    for (std::size_t i = 0; i < s_.nsteps; ++i) {
      switch (s_.steps[i]) {
        case kMaterial:
          MakeMaterial(s_.materials[material_++]);
          break;
        case kMixture:
          MakeMixture(s_.mixtures[mixture_++]);
          break;
        case kMedium:
          MakeMedium(s_.media[medium_++]);
          break;
        case kVolume:
          MakeVolume(s_.volumes[volume_++]);
          break;
        case kSection:
          DefineSection(s_.sections[section_++]);
          break;
        case kTopVolume:
          gGeoManager->SetTopVolume(volumes_.at(0));
          break;
        case kPlacement:
          Place(s_.placements[placement_++]);
          break;
        case kDivision:
          Divide(s_.divisions[division_++]);
          break;
        case kClose:
          gGeoManager->CloseGeometry("d");
          gGeoManager->SetTopVolume(volumes_.at(0));
          break;
      }
    }
    return gGeoManager;
  }

 private:
  // The lengths are those that ROOT's geometry computes from A, Z and the density, which it
  // takes in place of any length given it that is not negative: the description's radiation
  // lengths, in g/cm2, are not passed on.
  static void MakeMaterial(const Material& m) {
    auto* material = new TGeoMaterial(m.name, m.a, m.z, m.density);
    material->SetUniqueID(m.id);
  }

  void MakeMixture(const Mixture& m) const {
    auto* mixture = new TGeoMixture(m.name, m.nentries, m.density);
    mixture->SetUniqueID(m.id);
    for (int e = 0; e < m.nentries; ++e) {
      const Entry& entry = s_.entries[m.first_entry + e];
      mixture->AddElement(entry.a, entry.z, entry.weight);
    }
  }

  void MakeMedium(const Medium& m) {
    auto* medium = new TGeoMedium(m.name, m.number, m.material_id, m.isvol, m.ifield, m.fieldm,
                                  m.tmaxfd, m.stemax, m.deemax, m.epsil, m.stmin);
    // ROOT's geometry logs a missing material and makes the medium without one.
    if (!medium->GetMaterial()) {
      throw std::invalid_argument(std::string("medium ") + m.name + ": no material of id " +
                                  std::to_string(m.material_id));
    }
    if (media_.size() <= static_cast<std::size_t>(m.number)) media_.resize(m.number + 1);
    media_[m.number] = medium;
  }

  void MakeVolume(const Volume& v) {
    TGeoMedium* medium = media_.at(v.medium);
    const double* p = v.p;
    TGeoVolume* volume = nullptr;
    switch (v.shape) {
      case kBox:
        volume = gGeoManager->MakeBox(v.name, medium, p[0], p[1], p[2]);
        break;
      case kTube:
        volume = gGeoManager->MakeTube(v.name, medium, p[0], p[1], p[2]);
        break;
      case kTubs:
        volume = gGeoManager->MakeTubs(v.name, medium, p[0], p[1], p[2], p[3], p[4]);
        break;
      case kEltu:
        volume = gGeoManager->MakeEltu(v.name, medium, p[0], p[1], p[2]);
        break;
      case kPcon:
        volume = gGeoManager->MakePcon(v.name, medium, p[0], p[1], static_cast<Int_t>(p[2]));
        break;
      case kPgon:
        volume = gGeoManager->MakePgon(v.name, medium, p[0], p[1], static_cast<Int_t>(p[2]),
                                       static_cast<Int_t>(p[3]));
        break;
      case kTrap:
        volume = gGeoManager->MakeTrap(v.name, medium, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                                       p[7], p[8], p[9], p[10]);
        break;
    }
    volumes_.push_back(volume);
    next_section_ = 0;
  }

  void DefineSection(const Section& s) {
    auto* shape = static_cast<TGeoPcon*>(volumes_.back()->GetShape());
    shape->DefineSection(next_section_++, s.z, s.rmin, s.rmax);
  }

  void Place(const Placement& p) {
    TGeoMatrix* matrix = gGeoIdentity;
    if (p.matrix == kTranslation) {
      matrix = new TGeoTranslation(p.t[0], p.t[1], p.t[2]);
    } else if (p.matrix == kRotation) {
      char name[16];
      std::snprintf(name, sizeof name, "rot%d", ++rotations_);
      const double* a = p.angles;
      auto* rotation = new TGeoRotation(name, a[0], a[1], a[2], a[3], a[4], a[5]);
      matrix = new TGeoCombiTrans(p.t[0], p.t[1], p.t[2], rotation);
    }
    volumes_.at(p.mother)->AddNode(volumes_.at(p.daughter), p.copy, matrix, "");
  }

  void Divide(const Division& d) {
    volumes_.push_back(
        volumes_.at(d.divided)->Divide(d.name, d.axis, d.ndiv, d.start, d.step, 0, ""));
  }

  const Script& s_;
  std::size_t material_ = 0, mixture_ = 0, medium_ = 0, volume_ = 0, section_ = 0;
  std::size_t placement_ = 0, division_ = 0;
  int next_section_ = 0;
  int rotations_ = 0;
  std::vector<TGeoMedium*> media_;
  std::vector<TGeoVolume*> volumes_;
};

}  // namespace

TGeoManager* Replay(const Script& script) {
  return Replayer(script).Run();
}

}  // namespace geometry_script
