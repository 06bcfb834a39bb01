#ifndef DAQ_DDIGIHITENUMS_H
#define DAQ_DDIGIHITENUMS_H

/// Enumerations that digitised hits carry and that higher libraries name as
/// members of their geometry classes. They live here, below the translation
/// table and the hit libraries, so that every library that makes or reads a
/// digitised hit sees one type. The geometry classes take them over as
///   using End = DBCALEnds::End;
///   static constexpr End kUpstream = DBCALEnds::kUpstream, kDownstream = DBCALEnds::kDownstream;
/// so that `DBCALGeometry::End` and `DBCALGeometry::kUpstream` name these.

/// Readout end of a barrel-calorimeter cell.
struct DBCALEnds {
  enum End : int { kUpstream = 0, kDownstream = 1 };
};

/// Arm of the pair spectrometer.
struct DPSArms {
  enum Arm : int { kNorth = 0, kSouth = 1 };
};

/// The text of a barrel end in printed rows: any value but upstream prints as downstream.
inline const char* BCALEndName(int end) {
  return end == DBCALEnds::kUpstream ? "upstream" : "downstream";
}

#endif
