// The radial make-up of a barrel-calorimeter module as the detector description builds it.
#ifndef BCAL_DBCALMODULELAYERS_H
#define BCAL_DBCALMODULELAYERS_H

#include <string>
#include <vector>

class DGeometry;

/// A barrel module from the beam outward, read from the detector description: the inner face of
/// the module's envelope, the co-axial layers of the module's composition (the aluminium plates
/// and the SiPM layers of lead and scintillating fibres) and the z range of the fibres. Radii in
/// cm; z in cm in the hall frame. A caller may rely on `layers` being in radial order, on the
/// fibre layers among them being SiPM layers 1, 2, ... in that order, and, after a successful
/// `Read`, on at least one fibre layer.
struct DBCALModuleLayers {
  struct Layer {
    std::string material;  ///< the description's material name
    double r_inner = 0.0;
    double r_outer = 0.0;
    bool fibres = false;  ///< a SiPM layer: the sensitive lead and fibres
  };

  double module_inner = 0.0;  ///< inner radius of the module's envelope: its face
  double module_outer = 0.0;
  double fibre_z_min = 0.0;  ///< upstream end of the fibres
  double fibre_z_max = 0.0;  ///< downstream end of the fibres
  std::vector<Layer> layers;

  /// Inner radius of the first fibre layer, outer radius of the last.
  double FibreInner() const;
  double FibreOuter() const;
  /// The fibre layers alone, SiPM layer 1 first.
  std::vector<Layer> FibreLayers() const;

  /// Reads the module of the barrel's `mposPhi` ring. False, with `error` naming what the
  /// description lacks, when a volume or placement cannot be read; `layers` is then incomplete.
  static bool Read(const DGeometry& geometry, DBCALModuleLayers& layers, std::string& error);
};

#endif  // BCAL_DBCALMODULELAYERS_H
