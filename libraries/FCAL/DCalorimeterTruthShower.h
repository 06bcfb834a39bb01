#ifndef FCAL_DCALORIMETERTRUTHSHOWER_H
#define FCAL_DCALORIMETERTRUTHSHOWER_H

#include <MOTA/JObject.h>

/// The simulated particle that entered a calorimeter: where, with what momentum, energy and
/// time. The forward and compact calorimeters' truth showers are this record under their own
/// names; `Name` is the class, which gives the class name.
template <class Name>
class DCalorimeterTruthShower : public mota::JObject {
 public:
  DCalorimeterTruthShower() = default;
  DCalorimeterTruthShower(mota::oid_t id, float x, float y, float z, float px, float py, float pz,
                          float E, float t, bool primary, int track, int type, int itrack = 0)
      : JObject(id),
        m_x(x),
        m_y(y),
        m_z(z),
        m_px(px),
        m_py(py),
        m_pz(pz),
        m_E(E),
        m_t(t),
        m_primary(primary),
        m_track(track),
        m_type(type),
        m_itrack(itrack) {}

  static const char* static_className() { return Name::kClassName; }
  const char* className() const override { return static_className(); }

  float x() const { return m_x; }
  float y() const { return m_y; }
  float z() const { return m_z; }
  float t() const { return m_t; }
  float px() const { return m_px; }
  float py() const { return m_py; }
  float pz() const { return m_pz; }
  float E() const { return m_E; }
  bool primary() const { return m_primary; }
  int track() const { return m_track; }
  int type() const { return m_type; }
  int itrack() const { return m_itrack; }

  float m_x = 0.0f;  ///< cm, where the particle entered the calorimeter
  float m_y = 0.0f;
  float m_z = 0.0f;
  float m_px = 0.0f;  ///< GeV/c
  float m_py = 0.0f;
  float m_pz = 0.0f;
  float m_E = 0.0f;  ///< GeV
  float m_t = 0.0f;  ///< ns
  bool m_primary = false;
  int m_track = 0;
  int m_type = 0;    ///< Particle_t numbering
  int m_itrack = 0;  ///< thrown track it stems from; 0 when the event names none

  void toStrings(Row& rows) const override {
    AddString(rows, "x(cm)", "%3.1f", m_x);
    AddString(rows, "y(cm)", "%3.1f", m_y);
    AddString(rows, "z(cm)", "%3.1f", m_z);
    AddString(rows, "px(MeV/c)", "%3.1f", m_px * 1000.0f);
    AddString(rows, "py(MeV/c)", "%3.1f", m_py * 1000.0f);
    AddString(rows, "pz(MeV/c)", "%3.1f", m_pz * 1000.0f);
    AddString(rows, "E(MeV)", "%3.3f", static_cast<double>(m_E) * 1000.0);
    AddString(rows, "t(ns)", "%3.1f", m_t);
    AddString(rows, "primary", "%d", static_cast<int>(m_primary));
    AddString(rows, "track", "%d", m_track);
    Name::AddTrackAndType(*this, rows);
  }
};

#endif
