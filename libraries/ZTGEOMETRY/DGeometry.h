// DGeometry: the detector-geometry queries of one run range, answered from the XML detector
// description (through mota::JGeometry) and, for alignments and material maps, from the
// calibration of the run.
//
// One object serves every thread: every query is const and thread-safe; the material maps are
// read once, on first use. Lengths are cm, angles radians unless a query says degrees; z
// positions are in the hall frame. Wires, cathodes and start-counter planes are computed
// from the placements of the description (see docs/services.md for the volumes each query
// reads), so that reconstruction and simulation read one description.
#ifndef ZTGEOMETRY_DGEOMETRY_H
#define ZTGEOMETRY_DGEOMETRY_H

#include <DCDCWire.h>
#include <DFDCCathode.h>
#include <DFDCWire.h>
#include <DVector3.h>
#include <MOTA/JGeometry.h>
#include <MOTA/jerror.h>
#include <ZTGEOMETRY/DMaterialMap.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mota {
class JApplication;
class JCalibration;
}  // namespace mota

class DGeometry {
 public:
  /// The target centre (cm) when the description does not give it.
  static constexpr double kDefaultTargetZ = 65.0;

  /// `jgeom` is the run's description; `calib` (may be null: no alignments, no materials) the
  /// run's calibration. Neither is owned; both already belong to the run, which the service
  /// keeps no note of.
  DGeometry(mota::JGeometry* jgeom, mota::JCalibration* calib, unsigned run);
  /// The same with the calibration of `app` for `run`.
  DGeometry(mota::JGeometry* jgeom, mota::JApplication* app, unsigned run);
  ~DGeometry();
  DGeometry(const DGeometry&) = delete;
  DGeometry& operator=(const DGeometry&) = delete;

  mota::JGeometry* GetJGeometry() const { return jgeom_; }
  int32_t GetRunMin() const { return jgeom_->GetRunMin(); }
  int32_t GetRunMax() const { return jgeom_->GetRunMax(); }

  // Forwarding to the description (mota::JGeometry): true when the query selected something.
  bool Get(std::string xpath, std::string& sval) const { return jgeom_->Get(xpath, sval); }
  bool Get(std::string xpath, std::map<std::string, std::string>& svals) const {
    return jgeom_->Get(xpath, svals);
  }
  template <class T>
  bool Get(std::string xpath, T& val) const {
    return jgeom_->Get(xpath, val);
  }
  template <class T>
  bool Get(std::string xpath, std::vector<T>& vals, std::string delimiter = " ") const {
    return jgeom_->Get(xpath, vals, delimiter);
  }
  bool GetMultiple(std::string xpath, std::vector<std::string>& vsval) const {
    return jgeom_->GetMultiple(xpath, vsval);
  }
  bool GetMultiple(std::string xpath,
                   std::vector<std::map<std::string, std::string>>& vsvals) const {
    return jgeom_->GetMultiple(xpath, vsvals);
  }

  /// z of the target centre: 65, then the sum of the z positions of the liquid LIH2 in
  /// targetVessel, of targetVessel in Target and of Target in Detector when all three are
  /// found (true); else false and 65.
  bool GetTargetZ(double& z) const;
  /// Length of the target liquid LIH2 along z; 0 and false when the description lacks it.
  bool GetTargetLength(double& length) const;

  /// Appends 28 rings (ring 1 innermost), each with its straws in straw order (straw numbers
  /// rise with azimuth); the caller owns and deletes the wires. Rings 5-12 and 17-24 are
  /// stereo. The wires span the gas between the end plates CDPU and CDPD; `origin` is the
  /// wire's midpoint there, `udir` its direction (toward +z), `L` its length, `phi` the
  /// azimuth of `origin` and `stereo` the signed angle between the wire and the z axis,
  /// positive when the wire's azimuth rises toward +z. False when a lookup fails; the rings
  /// built so far stay in the list.
  bool GetCDCWires(std::vector<std::vector<DCDCWire*>>& rings) const;
  /// The downstream end plate CDPD: z of its centre, its thickness dz and radii (cm).
  bool GetCDCEndplate(double& z, double& dz, double& rmin, double& rmax) const;

  /// The z of the 24 forward wire planes, layer 1 first (appended).
  bool GetFDCZ(std::vector<double>& z_wires) const;
  /// The stereo angle of each of the 24 wire layers, radians: the turn of the layer's chamber
  /// about z, so that the wires run along (-sin, cos, 0) of it (appended).
  bool GetFDCStereo(std::vector<double>& stereo_angles) const;
  /// Appends 24 layers of 96 wires (see DFDCWire); the caller owns the wires. False, appending
  /// nothing, when the planes' z or stereo angles cannot be read.
  bool GetFDCWires(std::vector<std::vector<DFDCWire*>>& layers) const;
  /// Appends 48 strip planes (two per layer, the upstream one first) of 192 strips each; the
  /// caller owns the strips. Strip u = (strip - 1) 0.5007 - 47.81685 + alignment dU (cm);
  /// `angle` is the strip angle in the chamber's frame, 75 or 105 degrees plus alignment, and
  /// `origin`, `udir` place the strip in the hall (the frame turned by the layer's stereo angle).
  bool GetFDCCathodes(std::vector<std::vector<DFDCCathode*>>& planes) const;

  /// For each of the 30 start-counter sectors, 13 points on the inner face of the paddle
  /// (upstream end of the straight section, its end, the bend, the end of the bend, the end
  /// of the nose) and the unit outward normal of the face from each point on (the last
  /// repeats the nose's). Hall frame, cm.
  bool GetStartCounterGeom(std::vector<std::vector<DVector3>>& pos,
                           std::vector<std::vector<DVector3>>& norm) const;

  /// z of the forward calorimeter's face: the ForwardEMcal placement, which is the centre of
  /// its envelope, less half the envelope's depth; else a message, 0 and false.
  bool GetFCALZ(double& z_fcal) const;
  /// z of the two forward time-of-flight planes (plane 0, plane 1), hall frame.
  bool GetTOFZ(std::vector<double>& z_tof) const;
  /// Azimuth (degrees) of the first barrel-calorimeter module.
  bool GetBCALPhiShift(double& bcal_phi_shift) const;

  // Material maps, asked in their order; the last map answers every point.

  /// Material at `pos` from the first map holding it: NOERROR, or RESOURCE_UNAVAILABLE when no
  /// map holds it. With `s_to_boundary` it receives the smallest estimated distance to a map
  /// boundary along `mom` over the maps consulted (1e6 at most), lowered to the first change of
  /// material within the answering map up to 2 cm ahead: a step longer than 2 cm needs the
  /// look-ahead below.
  jerror_t FindMatALT1(const DVector3& pos, const DVector3& mom, double& KrhoZ_overA,
                       double& rhoZ_overA, double& LnI, double& X0,
                       double* s_to_boundary = nullptr) const;
  /// The same, the change of material looked for up to `look_ahead` cm (the longest step the
  /// caller takes): a distance beyond `look_ahead` says only that the material holds that far.
  jerror_t FindMatALT1(const DVector3& pos, const DVector3& mom, double look_ahead,
                       double& KrhoZ_overA, double& rhoZ_overA, double& LnI, double& X0,
                       double* s_to_boundary) const;
  /// Material and scattering factors at `pos` from the first map from `last_index` on that
  /// holds it; `last_index` becomes that map's index (0 for the last map). RESOURCE_UNAVAILABLE,
  /// changing nothing, when none holds it.
  jerror_t FindMatKalman(const DVector3& pos, double& K_rho_Z_over_A, double& rho_Z_over_A,
                         double& LnI, double& chi2c_factor, double& chi2a_factor,
                         double& chi2a_corr, unsigned int& last_index) const;
  /// The same; on NOERROR a non-null `s_to_boundary` gets the answering map's distance to its
  /// boundary along `mom`, or, when `last_index` is 0 afterwards, the smallest over all maps.
  jerror_t FindMatKalman(const DVector3& pos, const DVector3& mom, double& K_rho_Z_over_A,
                         double& rho_Z_over_A, double& LnI, double& chi2c_factor,
                         double& chi2a_factor, double& chi2a_corr, unsigned int& last_index,
                         double* s_to_boundary = nullptr) const;
  /// The same for a step that goes no further than `look_ahead` (cm, at most 2): s_to_boundary
  /// gets the distance to the first change of material or map boundary when that lies nearer,
  /// and otherwise a value of at least `look_ahead`.
  jerror_t FindMatKalman(const DVector3& pos, const DVector3& mom, double look_ahead,
                         double& K_rho_Z_over_A, double& rho_Z_over_A, double& LnI,
                         double& chi2c_factor, double& chi2a_factor, double& chi2a_corr,
                         unsigned int& last_index, double& s_to_boundary) const;
  /// The same along the unit direction `dir`, which the look-ups of one straight step share.
  jerror_t FindMatKalman(const DVector3& pos, const DMaterialMap::Direction& dir, double look_ahead,
                         double& K_rho_Z_over_A, double& rho_Z_over_A, double& LnI,
                         double& chi2c_factor, double& chi2a_factor, double& chi2a_corr,
                         unsigned int& last_index, double& s_to_boundary) const;
  /// The material maps, read on the first call.
  const std::vector<std::unique_ptr<DMaterialMap>>& GetMaterialMapVector() const;

 private:
  /// Global z and stereo angle of each of the 24 wire planes.
  bool ReadFDCPlanes(std::vector<double>& z, std::vector<double>& stereo) const;
  void ReadMaterialMaps() const;
  /// Rows of an alignment table, one map per row; empty (with a message) when it is missing.
  std::vector<std::map<std::string, double>> ReadAlignment(const std::string& namepath,
                                                           size_t rows) const;

  mota::JGeometry* jgeom_;
  mota::JCalibration* calib_;
  mutable std::mutex materials_mutex_;
  mutable std::atomic<bool> materials_read_{false};
  mutable std::vector<std::unique_ptr<DMaterialMap>> material_maps_;
};

#endif  // ZTGEOMETRY_DGEOMETRY_H
