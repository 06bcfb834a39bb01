#ifndef TTAB_DTRANSLATIONTABLE_H
#define TTAB_DTRANSLATIONTABLE_H

#include <DAQ/DModuleType.h>
#include <DAQ/DTranslationTableInterface.h>
#include <DetectorSystem.h>
#include <MOTA/JStreamLog.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mota {
class JCalibration;
class JEventLoop;
class JEventSource;
}  // namespace mota

class DBCALDigiHit;
class DBCALTDCDigiHit;
class DCDCDigiHit;
class DFCALDigiHit;
class DFDCCathodeDigiHit;
class DFDCWireDigiHit;
class DPSCDigiHit;
class DPSCTDCDigiHit;
class DPSDigiHit;
class DRFDigiTime;
class DRFTDCDigiTime;
class DSCDigiHit;
class DSCTDCDigiHit;
class DTAGHDigiHit;
class DTAGHTDCDigiHit;
class DTAGMDigiHit;
class DTAGMTDCDigiHit;
class DTOFDigiHit;
class DTOFTDCDigiHit;
class DTPOLSectorDigiHit;
class Df250PulseIntegral;
class Df250PulsePedestal;
class Df250PulseTime;
class Df125PulseIntegral;
class Df125PulsePedestal;
class Df125PulseTime;
class DF1TDCHit;
class DCAEN1290TDCHit;
struct DDigiHitLists;

/// The channel translation table: which detector channel each electronics
/// channel (crate, slot, channel) reads, and the maker of every detector's
/// digitised hits from an event's module objects.
///
/// The map is read once per process, from the calibration entry
/// "Translation/DAQ2detector" (a key/value table of one entry holding the XML
/// document) or else from the file of "TT:XML_FILENAME", and then only read:
/// lookups and ApplyTranslationTable take no lock. A load that could not open
/// its document is tried again by the next construction; until one succeeds
/// the table is empty. The optional crate-renaming file ("TT:ROCID_MAP_FILENAME")
/// renames crates of the data to those of the table; its map is fixed by the
/// first construction of the process, later ones read the file again only to
/// report it.
///
/// One object per event loop, made by DTranslationTable_factory.
class DTranslationTable : public DTranslationTableInterface {
 public:
  MOTA_CLASS_NAME(DTranslationTable)

  explicit DTranslationTable(mota::JEventLoop* loop);
  ~DTranslationTable() override;

  /// An electronics channel: crate, slot, channel, ordered in that order.
  struct csc_t {
    uint32_t rocid = 0;
    uint32_t slot = 0;
    uint32_t channel = 0;
    bool operator==(const csc_t& o) const {
      return rocid == o.rocid && slot == o.slot && channel == o.channel;
    }
    bool operator<(const csc_t& o) const {
      if (rocid != o.rocid) return rocid < o.rocid;
      if (slot != o.slot) return slot < o.slot;
      return channel < o.channel;
    }
  };

  enum Detector_t {
    UNKNOWN_DETECTOR = 0,
    BCAL = 1,
    CDC = 2,
    FCAL = 3,
    FDC_CATHODES = 4,
    FDC_WIRES = 5,
    PS = 6,
    PSC = 7,
    RF = 8,
    SC = 9,
    TAGH = 10,
    TAGM = 11,
    TOF = 12,
    TPOLSECTOR = 13,
    NUM_DETECTOR_TYPES = 14
  };

  struct BCALIndex_t {
    uint32_t module, layer, sector, end;
    bool operator==(const BCALIndex_t& o) const {
      return module == o.module && layer == o.layer && sector == o.sector && end == o.end;
    }
  };
  struct CDCIndex_t {
    uint32_t ring, straw;
    bool operator==(const CDCIndex_t& o) const { return ring == o.ring && straw == o.straw; }
  };
  struct FCALIndex_t {
    uint32_t row, col;
    bool operator==(const FCALIndex_t& o) const { return row == o.row && col == o.col; }
  };
  struct FDC_CathodesIndex_t {
    uint32_t package, chamber, view, strip, strip_type;
    bool operator==(const FDC_CathodesIndex_t& o) const {
      return package == o.package && chamber == o.chamber && view == o.view && strip == o.strip &&
             strip_type == o.strip_type;
    }
  };
  struct FDC_WiresIndex_t {
    uint32_t package, chamber, wire;
    bool operator==(const FDC_WiresIndex_t& o) const {
      return package == o.package && chamber == o.chamber && wire == o.wire;
    }
  };
  struct PSIndex_t {
    uint32_t side, id;
    bool operator==(const PSIndex_t& o) const { return side == o.side && id == o.id; }
  };
  struct PSCIndex_t {
    uint32_t id;
    bool operator==(const PSCIndex_t& o) const { return id == o.id; }
  };
  struct RFIndex_t {
    DetectorSystem_t dSystem;
    bool operator==(const RFIndex_t& o) const { return dSystem == o.dSystem; }
  };
  struct SCIndex_t {
    uint32_t sector;
    bool operator==(const SCIndex_t& o) const { return sector == o.sector; }
  };
  struct TAGHIndex_t {
    uint32_t id;
    bool operator==(const TAGHIndex_t& o) const { return id == o.id; }
  };
  struct TAGMIndex_t {
    uint32_t col, row;
    bool operator==(const TAGMIndex_t& o) const { return col == o.col && row == o.row; }
  };
  struct TOFIndex_t {
    uint32_t plane, bar, end;
    bool operator==(const TOFIndex_t& o) const {
      return plane == o.plane && bar == o.bar && end == o.end;
    }
  };
  struct TPOLSECTORIndex_t {
    uint32_t sector;
    bool operator==(const TPOLSECTORIndex_t& o) const { return sector == o.sector; }
  };

  /// The detector channel of an electronics channel; `det_sys` says which
  /// index record holds it. A new value is all zero.
  struct DChannelInfo {
    DChannelInfo();
    csc_t CSC;
    DModuleType::type_id_t module_type;
    Detector_t det_sys;
    union {
      BCALIndex_t bcal;
      CDCIndex_t cdc;
      FCALIndex_t fcal;
      FDC_CathodesIndex_t fdc_cathodes;
      FDC_WiresIndex_t fdc_wires;
      PSIndex_t ps;
      PSCIndex_t psc;
      RFIndex_t rf;
      SCIndex_t sc;
      TAGHIndex_t tagh;
      TAGMIndex_t tagm;
      TOFIndex_t tof;
      TPOLSECTORIndex_t tpolsector;
    };
  };

  using tt_map_t = std::map<csc_t, DChannelInfo>;
  using rocid_map_t = std::map<uint32_t, uint32_t>;
  using rocid_by_system_t = std::map<Detector_t, std::set<uint32_t>>;

  // DTranslationTableInterface
  void ApplyTranslationTable(mota::JEventLoop* loop) const override;
  bool IsSuppliedType(const std::string& dataClassName) const override;

  /// Restricts the raw-data source's decoding to the crates (as the data names
  /// them) of the comma-separated systems; an empty list restricts nothing.
  void SetSystemsToParse(std::string systems, mota::JEventSource* eventsource) const;

  void ReadOptionalROCidTranslation();
  void ReadTranslationTable(mota::JCalibration* jcalib = nullptr);

  /// The detector channel of `in_daq_index`; throws a JException when the table has none.
  const DChannelInfo& GetDetectorIndex(const csc_t& in_daq_index) const;
  /// The electronics channel of the detector channel `in_channel`; throws when none.
  const csc_t& GetDAQIndex(const DChannelInfo& in_channel) const;
  std::string Channel2Str(const DChannelInfo& in_channel) const;
  static std::string DetectorName(Detector_t type);

  // The makers: a new digitised hit, owned by the caller until handed over.
  DBCALDigiHit* MakeBCALDigiHit(const BCALIndex_t& idx, const Df250PulseIntegral* pi,
                                const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DFCALDigiHit* MakeFCALDigiHit(const FCALIndex_t& idx, const Df250PulseIntegral* pi,
                                const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DSCDigiHit* MakeSCDigiHit(const SCIndex_t& idx, const Df250PulseIntegral* pi,
                            const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DTOFDigiHit* MakeTOFDigiHit(const TOFIndex_t& idx, const Df250PulseIntegral* pi,
                              const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DTAGMDigiHit* MakeTAGMDigiHit(const TAGMIndex_t& idx, const Df250PulseIntegral* pi,
                                const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DTAGHDigiHit* MakeTAGHDigiHit(const TAGHIndex_t& idx, const Df250PulseIntegral* pi,
                                const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DPSDigiHit* MakePSDigiHit(const PSIndex_t& idx, const Df250PulseIntegral* pi,
                            const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DPSCDigiHit* MakePSCDigiHit(const PSCIndex_t& idx, const Df250PulseIntegral* pi,
                              const Df250PulseTime* pt, const Df250PulsePedestal* pp) const;
  DTPOLSectorDigiHit* MakeTPOLSectorDigiHit(const TPOLSECTORIndex_t& idx,
                                            const Df250PulseIntegral* pi, const Df250PulseTime* pt,
                                            const Df250PulsePedestal* pp) const;
  DRFDigiTime* MakeRFDigiTime(const RFIndex_t& idx, const Df250PulseTime* pt) const;
  DCDCDigiHit* MakeCDCDigiHit(const CDCIndex_t& idx, const Df125PulseIntegral* pi,
                              const Df125PulseTime* pt, const Df125PulsePedestal* pp) const;
  DFDCCathodeDigiHit* MakeFDCCathodeDigiHit(const FDC_CathodesIndex_t& idx,
                                            const Df125PulseIntegral* pi, const Df125PulseTime* pt,
                                            const Df125PulsePedestal* pp) const;
  DBCALTDCDigiHit* MakeBCALTDCDigiHit(const BCALIndex_t& idx, const DF1TDCHit* hit) const;
  DFDCWireDigiHit* MakeFDCWireDigiHit(const FDC_WiresIndex_t& idx, const DF1TDCHit* hit) const;
  DSCTDCDigiHit* MakeSCTDCDigiHit(const SCIndex_t& idx, const DF1TDCHit* hit) const;
  DTAGMTDCDigiHit* MakeTAGMTDCDigiHit(const TAGMIndex_t& idx, const DF1TDCHit* hit) const;
  DTAGHTDCDigiHit* MakeTAGHTDCDigiHit(const TAGHIndex_t& idx, const DF1TDCHit* hit) const;
  DPSCTDCDigiHit* MakePSCTDCDigiHit(const PSCIndex_t& idx, const DF1TDCHit* hit) const;
  DRFTDCDigiTime* MakeRFTDCDigiTime(const RFIndex_t& idx, const DF1TDCHit* hit) const;
  DRFTDCDigiTime* MakeRFTDCDigiTime(const RFIndex_t& idx, const DCAEN1290TDCHit* hit) const;
  DTOFTDCDigiHit* MakeTOFTDCDigiHit(const TOFIndex_t& idx, const DCAEN1290TDCHit* hit) const;

  /// Hands `hits` to the loop's untagged factory of T, which counts as run for
  /// the event and owns them from then on; without that factory they are deleted.
  template <class T>
  void CopyToFactory(mota::JEventLoop* loop, std::vector<T*>& hits) const;

  /// Call-graph records of a digitised-hit type made from module objects.
  void AddToCallStack(mota::JEventLoop* loop, std::string caller, std::string callee) const;
  void Addf250ObjectsToCallStack(mota::JEventLoop* loop, std::string caller) const;
  void Addf125ObjectsToCallStack(mota::JEventLoop* loop, std::string caller) const;
  void AddF1TDCObjectsToCallStack(mota::JEventLoop* loop, std::string caller) const;
  void AddCAEN1290TDCObjectsToCallStack(mota::JEventLoop* loop, std::string caller) const;

  // Process-wide items, shared by every table of every thread.
  /// The table in force: empty until a document has been read.
  static const tt_map_t& Get_TT();
  /// The entry of `key` in the table in force (a hashed look-up), null when none.
  static const DChannelInfo* FindChannel(const csc_t& key);
  static const rocid_map_t& Get_ROCID_Map();
  static const rocid_map_t& Get_ROCID_Inv_Map();
  static const rocid_by_system_t& Get_ROCID_By_System();
  static std::mutex& Get_TT_Mutex();
  static bool Get_TT_Initialized();

  std::string XML_FILENAME = "tt.xml";
  bool NO_KESTO = false;
  std::set<std::string> supplied_data_types;
  int VERBOSE = 0;
  std::string SYSTEMS_TO_PARSE;
  std::string ROCID_MAP_FILENAME = "rocid.map";
  mutable mota::JStreamLog ttout;

 private:
  template <class Integral, class Time, class Pedestal>
  void MakePulseHits(mota::JEventLoop* loop, DDigiHitLists& lists) const;
  template <class TDCHit>
  void MakeTDCHits(mota::JEventLoop* loop, DDigiHitLists& lists) const;
  /// The channel behind a module object's address, after crate renaming; null when none.
  const DChannelInfo* Translate(uint32_t rocid, uint32_t slot, uint32_t channel) const;
  void MakeFromF250(const DChannelInfo& info, const Df250PulseIntegral* pi,
                    DDigiHitLists& lists) const;
  void MakeFromF125(const DChannelInfo& info, const Df125PulseIntegral* pi,
                    DDigiHitLists& lists) const;
  void MakeFromF1(const DChannelInfo& info, const DF1TDCHit* hit, DDigiHitLists& lists) const;
  void MakeFromCAEN(const DChannelInfo& info, const DCAEN1290TDCHit* hit,
                    DDigiHitLists& lists) const;
  void CannotMake() const;
};

/// The ordering of barrel digitised hits: module, layer, sector, end, then pulse time.
bool SortBCALDigiHit(const DBCALDigiHit* a, const DBCALDigiHit* b);

#endif
