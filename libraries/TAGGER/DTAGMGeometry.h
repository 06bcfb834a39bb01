#ifndef TAGGER_DTAGMGEOMETRY_H
#define TAGGER_DTAGMGEOMETRY_H

#include <MOTA/JObject.h>

#include <cstdint>
#include <string>

namespace mota {
class JEventLoop;
}

/// The per-run energy bands of the 102 tagger-microscope columns, numbered 1 to 102, each of
/// 5 rows of fibres, as fractions of the photon beam's endpoint energy, read for the run (and
/// the tag, when set) from "/PHOTON_BEAM/endpoint_energy" and
/// "/PHOTON_BEAM/microscope/scaled_energy_range".
class DTAGMGeometry : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGMGeometry)

  static constexpr unsigned int kRowCount = 5;
  static constexpr unsigned int kColumnCount = 102;
  static constexpr double kFiberWidth = 0.2;   ///< cm
  static constexpr double kFiberLength = 2.0;  ///< cm

  DTAGMGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber);

  /// Band edges of a column, GeV; 0 outside 1 to 102.
  double getElow(unsigned int column) const;
  double getEhigh(unsigned int column) const;
  /// The lowest-numbered column whose band holds E (GeV), edges included; false, with the
  /// column 103, when none does.
  bool E_to_column(double E, unsigned int& column) const;

  void toStrings(Row& rows) const override {
    AddString(rows, "kFiberWidth", "%f cm", kFiberWidth);
    AddString(rows, "kFiberLength", "%f cm", kFiberLength);
    AddString(rows, "kRowCount", "%d", kRowCount);
    AddString(rows, "kColumnCount", "%d", kColumnCount);
  }

  double m_endpoint_energy_GeV = 0;
  double m_column_xlow[kColumnCount + 1] = {};
  double m_column_xhigh[kColumnCount + 1] = {};
};

#endif
