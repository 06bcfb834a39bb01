#include "DTranslationTable.h"

#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>

#include <expat.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace {

const char* const kCalibrationPath = "Translation/DAQ2detector";
const char* const kDefaultXmlFilename = "tt.xml";
/// A crate number the renaming file cannot hold: marks a value not read.
constexpr unsigned kNoCrate = 10000;

/// The detectors: enumerator, name, and the detector word of the XML document.
struct DetectorRow {
  DTranslationTable::Detector_t det;
  const char* name;
  const char* xml_word;
};
const DetectorRow kDetectors[] = {
    {DTranslationTable::UNKNOWN_DETECTOR, "UNKNOWN", ""},
    {DTranslationTable::BCAL, "BCAL", "bcal"},
    {DTranslationTable::CDC, "CDC", "cdc"},
    {DTranslationTable::FCAL, "FCAL", "fcal"},
    {DTranslationTable::FDC_CATHODES, "FDC_CATHODES", "fdc_cathodes"},
    {DTranslationTable::FDC_WIRES, "FDC_WIRES", "fdc_wires"},
    {DTranslationTable::PS, "PS", "ps"},
    {DTranslationTable::PSC, "PSC", "psc"},
    {DTranslationTable::RF, "RF", "rf"},
    {DTranslationTable::SC, "SC", "st"},
    {DTranslationTable::TAGH, "TAGH", "tagh"},
    {DTranslationTable::TAGM, "TAGM", "tagm"},
    {DTranslationTable::TOF, "TOF", "tof"},
    {DTranslationTable::TPOLSECTOR, "TPOL", "tpol"},
};

/// The table and its crates per detector, as one load made them; published once.
struct CscHash {
  size_t operator()(const DTranslationTable::csc_t& key) const {
    return std::hash<uint64_t>()(uint64_t{key.rocid} << 40 ^ uint64_t{key.slot} << 20 ^
                                 key.channel);
  }
};
struct LoadedTable {
  DTranslationTable::tt_map_t TT;
  DTranslationTable::rocid_by_system_t rocid_by_system;
  /// The entries of TT by key, for the per-event look-ups.
  std::unordered_map<DTranslationTable::csc_t, const DTranslationTable::DChannelInfo*, CscHash>
      by_key;
};
struct RocidMaps {
  DTranslationTable::rocid_map_t map;
  DTranslationTable::rocid_map_t inverse;
};

// Readers load these without a lock; each is published once, complete, and never changed.
std::atomic<const LoadedTable*> published_table{nullptr};
std::atomic<const RocidMaps*> published_rocid_maps{nullptr};
std::atomic<bool> tt_initialized{false};

const LoadedTable& Table() {
  static const LoadedTable empty;
  const LoadedTable* table = published_table.load(std::memory_order_acquire);
  return table ? *table : empty;
}
const RocidMaps& Renaming() {
  static const RocidMaps empty;
  const RocidMaps* maps = published_rocid_maps.load(std::memory_order_acquire);
  return maps ? *maps : empty;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// A decimal integer as the document writes it: leading blanks and a sign
/// allowed, reading stops at the first other character, no digits give 0.
uint32_t DecimalValue(const char* text) {
  return static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
}

/// The handler's state: the crate, slot and slot type of the latest elements.
struct ParseContext {
  LoadedTable* table;
  uint32_t crate = 0;
  uint32_t slot = 0;
  std::string slot_type;
};

/// The attributes of one channel element, every index word 0 unless given.
struct ChannelAttributes {
  uint32_t number = 0, row = 0, column = 0, module = 0, sector = 0, layer = 0, ring = 0, straw = 0,
           plane = 0, bar = 0, package = 0, chamber = 0, view = 0, strip = 0, wire = 0, side = 0,
           id = 0, end = 0, strip_type = 0;
  std::string detector, system;
};

ChannelAttributes ReadChannelAttributes(const XML_Char** atts) {
  ChannelAttributes a;
  // Words read as numbers, by attribute name.
  const std::pair<const char*, uint32_t ChannelAttributes::*> numbers[] = {
      {"number", &ChannelAttributes::number},   {"row", &ChannelAttributes::row},
      {"column", &ChannelAttributes::column},   {"col", &ChannelAttributes::column},
      {"module", &ChannelAttributes::module},   {"sector", &ChannelAttributes::sector},
      {"layer", &ChannelAttributes::layer},     {"ring", &ChannelAttributes::ring},
      {"straw", &ChannelAttributes::straw},     {"plane", &ChannelAttributes::plane},
      {"bar", &ChannelAttributes::bar},         {"package", &ChannelAttributes::package},
      {"chamber", &ChannelAttributes::chamber}, {"strip", &ChannelAttributes::strip},
      {"wire", &ChannelAttributes::wire},       {"id", &ChannelAttributes::id},
  };
  for (int i = 0; atts[i]; i += 2) {
    const std::string name = atts[i];
    const char* value = atts[i + 1];
    const std::string text = value;
    bool taken = false;
    for (const auto& [key, member] : numbers) {
      if (name == key) {
        a.*member = DecimalValue(value);
        taken = true;
      }
    }
    if (taken) continue;
    if (name == "detector") {
      a.detector = text;
    } else if (name == "system") {
      a.system = text;
    } else if (name == "view") {
      if (text == "U") a.view = 1;
      if (text == "D") a.view = 3;
    } else if (name == "side") {
      if (text == "A") a.side = 0;
      if (text == "B") a.side = 1;
    } else if (name == "end") {
      if (text == "U") {
        a.end = 0;
        a.view = 1;
      } else if (text == "D") {
        a.end = 1;
        a.view = 3;
      } else if (text == "N" || text == "UP") {
        a.end = 0;
      } else if (text == "S" || text == "DW") {
        a.end = 1;
      }
    } else if (name == "strip_type") {
      if (text == "full") a.strip_type = 1;
      if (text == "A") a.strip_type = 2;
      if (text == "B") a.strip_type = 3;
    }
    // "chan", "gPlane", "element" and unknown names are ignored.
  }
  return a;
}

DTranslationTable::Detector_t DetectorOfWord(const std::string& word) {
  const std::string lower = Lower(word);
  for (const DetectorRow& row : kDetectors) {
    if (row.det != DTranslationTable::UNKNOWN_DETECTOR && lower == row.xml_word) return row.det;
  }
  return DTranslationTable::UNKNOWN_DETECTOR;
}

void FillIndex(DTranslationTable::DChannelInfo& info, const ChannelAttributes& a) {
  using TT = DTranslationTable;
  switch (info.det_sys) {
    case TT::BCAL:
      info.bcal = {a.module, a.layer, a.sector, a.end};
      break;
    case TT::CDC:
      info.cdc = {a.ring, a.straw};
      break;
    case TT::FCAL:
      info.fcal = {a.row, a.column};
      break;
    case TT::FDC_CATHODES:
      info.fdc_cathodes = {a.package, a.chamber, a.view, a.strip, a.strip_type};
      break;
    case TT::FDC_WIRES:
      info.fdc_wires = {a.package, a.chamber, a.wire};
      break;
    case TT::PS:
      info.ps = {a.side, a.id};
      break;
    case TT::PSC:
      info.psc = {a.id};
      break;
    case TT::RF:
      info.rf = {NameToSystem(a.system.c_str())};
      break;
    case TT::SC:
      info.sc = {a.sector};
      break;
    case TT::TAGH:
      info.tagh = {a.id};
      break;
    case TT::TAGM:
      info.tagm = {a.column, a.row};
      break;
    case TT::TOF:
      info.tof = {a.plane, a.bar, a.end};
      break;
    case TT::TPOLSECTOR:
      info.tpolsector = {a.sector};
      break;
    default:
      break;
  }
}

/// Slots whose modules read no detector channel.
bool IsSkippedSlotType(const std::string& type) {
  return type == "disc" || type == "ctp" || type == "sd" || type == "a1535sn";
}

void StartElement(void* user_data, const XML_Char* xml_name, const XML_Char** atts) {
  auto& context = *static_cast<ParseContext*>(user_data);
  const char* name = xml_name;
  if (strcasecmp(name, "zenta_online_translation_table") == 0) return;
  if (strcasecmp(name, "crate") == 0) {
    for (int i = 0; atts[i]; i += 2) {
      if (strcasecmp(atts[i], "number") == 0) {
        context.crate = DecimalValue(atts[i + 1]);
        break;
      }
    }
    return;
  }
  if (strcasecmp(name, "slot") == 0) {
    for (int i = 0; atts[i]; i += 2) {
      if (strcasecmp(atts[i], "number") == 0) context.slot = DecimalValue(atts[i + 1]);
      if (strcasecmp(atts[i], "type") == 0) context.slot_type = Lower(atts[i + 1]);
    }
    return;
  }
  if (strcasecmp(name, "channel") != 0) {
    jerr << std::endl
         << std::endl
         << "?startElement...unknown xml tag " << name << std::endl
         << std::endl;
    return;
  }

  const ChannelAttributes a = ReadChannelAttributes(atts);
  if (IsSkippedSlotType(context.slot_type)) return;
  const DTranslationTable::csc_t key{context.crate, context.slot, a.number};
  DTranslationTable::DChannelInfo& info = context.table->TT[key];
  info.CSC = key;
  info.module_type = DModuleType::TID;
  info.det_sys = DetectorOfWord(a.detector);
  context.table->rocid_by_system[info.det_sys].insert(context.crate);
  FillIndex(info, a);
}

void EndElement(void*, const XML_Char*) {}

}  // namespace

// ----------------------------------------------------------------------------

DTranslationTable::DChannelInfo::DChannelInfo()
    : module_type(DModuleType::TID), det_sys(UNKNOWN_DETECTOR) {
  fdc_cathodes = {0, 0, 0, 0, 0};  // the largest record: clears every one
}

DTranslationTable::DTranslationTable(mota::JEventLoop* loop) : ttout(std::cout, "--- TT ---: ") {
  ttout.SetTimestampFlag();
  ttout.SetThreadstampFlag();

  if (gPARMS) {
    gPARMS->SetDefaultParameter(
        "TT:NO_KESTO", NO_KESTO,
        "Don't try getting translation table from KESTO and just look for file. Only useful if "
        "you want to force reading tt.xml. This is automatically set if you specify a different "
        "filename via the TT:XML_FILENAME parameter.");
    gPARMS->SetDefaultParameter("TT:XML_FILENAME", XML_FILENAME,
                                "Fallback filename of translation table XML file. If set to "
                                "non-default, KESTO will not be checked.");
    if (XML_FILENAME != kDefaultXmlFilename) NO_KESTO = true;
    gPARMS->SetDefaultParameter(
        "TT:VERBOSE", VERBOSE,
        "Verbosity level for Applying Translation Table. 0=no messages, 10=all messages.");
    gPARMS->SetDefaultParameter("TT:ROCID_MAP_FILENAME", ROCID_MAP_FILENAME,
                                "Optional rocid to rocid conversion map for use with files "
                                "generated with the non-standard rocid's");
    gPARMS->SetDefaultParameter(
        "TT:SYSTEMS_TO_PARSE", SYSTEMS_TO_PARSE,
        "Comma separated list of systems to parse TARN data for. Default is empty string which "
        "means to parse all. System names should be what is returned by "
        "DTranslationTable::DetectorName() .");
  }

  ReadOptionalROCidTranslation();
  ReadTranslationTable(loop ? loop->GetJCalibration() : nullptr);

  supplied_data_types = {
      "DBCALDigiHit",       "DBCALTDCDigiHit", "DCDCDigiHit",       "DFCALDigiHit",
      "DFDCCathodeDigiHit", "DFDCWireDigiHit", "DRFDigiTime",       "DSCDigiHit",
      "DSCTDCDigiHit",      "DTOFDigiHit",     "DTOFTDCDigiHit",    "DTAGMDigiHit",
      "DTAGMTDCDigiHit",    "DTAGHDigiHit",    "DTAGHTDCDigiHit",   "DPSDigiHit",
      "DPSCDigiHit",        "DPSCTDCDigiHit",  "DTPOLSectorDigiHit"};
}

DTranslationTable::~DTranslationTable() = default;

bool DTranslationTable::IsSuppliedType(const std::string& dataClassName) const {
  return supplied_data_types.count(dataClassName) != 0;
}

// ---- process-wide items

const DTranslationTable::tt_map_t& DTranslationTable::Get_TT() {
  return Table().TT;
}
const DTranslationTable::DChannelInfo* DTranslationTable::FindChannel(const csc_t& key) {
  const auto& by_key = Table().by_key;
  const auto found = by_key.find(key);
  return found == by_key.end() ? nullptr : found->second;
}
const DTranslationTable::rocid_map_t& DTranslationTable::Get_ROCID_Map() {
  return Renaming().map;
}
const DTranslationTable::rocid_map_t& DTranslationTable::Get_ROCID_Inv_Map() {
  return Renaming().inverse;
}
const DTranslationTable::rocid_by_system_t& DTranslationTable::Get_ROCID_By_System() {
  return Table().rocid_by_system;
}
std::mutex& DTranslationTable::Get_TT_Mutex() {
  static std::mutex tt_mutex;
  return tt_mutex;
}
bool DTranslationTable::Get_TT_Initialized() {
  return tt_initialized.load();
}

// ---- the crate-renaming file

void DTranslationTable::ReadOptionalROCidTranslation() {
  std::lock_guard<std::mutex> lock(Get_TT_Mutex());
  std::ifstream in(ROCID_MAP_FILENAME);
  if (!in.is_open()) return;
  std::cout << "Opened ROC id translation map: " << ROCID_MAP_FILENAME << std::endl;

  RocidMaps maps;
  std::string line;
  while (in.good() && std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    unsigned from = kNoCrate;
    unsigned to = kNoCrate;
    std::istringstream words(line);
    unsigned value = 0;
    if (words >> value) {
      from = value;
      if (words >> value) to = value;
    }
    if (to != kNoCrate) {
      maps.map[from] = to;
      maps.inverse[to] = from;
    } else if (from != kNoCrate) {
      std::cout << "unable to convert line:" << std::endl << "  " << line << std::endl;
    }
  }

  if (maps.map.size() != maps.inverse.size()) {
    std::cout << "Entries not unique! This can happen if there are" << std::endl
              << "more than one entry with the same value (either" << std::endl
              << "two keys or two vals the same.)" << std::endl
              << "Please fix the file \"" << ROCID_MAP_FILENAME << "\"." << std::endl;
    std::cout.flush();
    throw mota::JFatalError(std::string("The crate-renaming file \"") + ROCID_MAP_FILENAME +
                            "\" maps two crates to one");
  }
  std::cout << "   Read " << maps.map.size() << " entries" << std::endl;
  for (const auto& [from, to] : maps.map)
    std::cout << "   rocid " << from << " -> rocid " << to << std::endl;

  // The first renaming read serves the whole process: other threads translate with it unlocked.
  if (!published_rocid_maps.load(std::memory_order_acquire)) {
    published_rocid_maps.store(new RocidMaps(std::move(maps)), std::memory_order_release);
  }
}

// ---- the table

void DTranslationTable::ReadTranslationTable(mota::JCalibration* jcalib) {
  std::lock_guard<std::mutex> lock(Get_TT_Mutex());
  if (tt_initialized.load()) return;

  std::string document;
  std::string source;  // where the document came from, for messages
  if (jcalib && !NO_KESTO) {
    jout << "Reading translation table from calib DB: " << kCalibrationPath << " ..." << endMsg;
    std::map<std::string, std::string> entry;
    jcalib->Get(kCalibrationPath, entry, 0);
    if (entry.size() == 1) {
      document = entry.begin()->second;
      source = std::string("calibration table ") + kCalibrationPath;
    } else {
      jerr << " Error: Unexpected translation table format!" << std::endl
           << "        tt.size()=" << entry.size() << " (expected 1)" << endMsg;
    }
  }
  if (document.empty()) {
    if (!NO_KESTO) jout << "Unable to get translation table from KESTO." << endMsg;
    jout << "Will try reading TT from local file: " << XML_FILENAME << endMsg;
    std::ifstream in(XML_FILENAME);
    if (!in.is_open()) {
      jerr << " Error: Cannot open file! Translation table unavailable." << endMsg;
      return;
    }
    source = XML_FILENAME;
    // Whole lines, whatever their length; line ends kept, so that a tag may span lines.
    std::string line;
    while (std::getline(in, line)) {
      document += line;
      document += '\n';
    }
  }

  // A damaged table (cut short, mistyped) is refused whole: a part of it would silently drop
  // the channels it lost.
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    throw mota::JFatalError("readTranslationTable...unable to create parser", 1);
  }
  auto table = std::make_unique<LoadedTable>();
  ParseContext context;
  context.table = table.get();
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, StartElement, EndElement);
  const bool parsed =
      document.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_ERROR;
  if (!parsed) {
    std::ostringstream text;
    text << "  ?readTranslationTable...parseXMLFile parse error for " << source << ", line "
         << XML_GetCurrentLineNumber(parser) << ", column " << XML_GetCurrentColumnNumber(parser)
         << ": " << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    throw mota::JException(text.str());
  }
  jout << table->TT.size() << " channels defined in translation table" << endMsg;
  XML_ParserFree(parser);
  table->by_key.reserve(table->TT.size());
  for (const auto& [key, info] : table->TT)
    table->by_key.emplace(key, &info);
  published_table.store(table.release(), std::memory_order_release);
  tt_initialized.store(true);
}

// ---- look-ups

const DTranslationTable::DChannelInfo& DTranslationTable::GetDetectorIndex(
    const csc_t& in_daq_index) const {
  const DChannelInfo* found = FindChannel(in_daq_index);
  if (!found) {
    std::ostringstream text;
    text << "Could not find detector channel in Translaton Table: "
         << "rocid = " << in_daq_index.rocid << "slot = " << in_daq_index.slot
         << "channel = " << in_daq_index.channel;
    throw mota::JException(text.str());
  }
  return *found;
}

namespace {

bool SameIndex(const DTranslationTable::DChannelInfo& a, const DTranslationTable::DChannelInfo& b) {
  using TT = DTranslationTable;
  switch (a.det_sys) {
    case TT::BCAL:
      return a.bcal == b.bcal;
    case TT::CDC:
      return a.cdc == b.cdc;
    case TT::FCAL:
      return a.fcal == b.fcal;
    case TT::FDC_CATHODES:
      return a.fdc_cathodes == b.fdc_cathodes;
    case TT::FDC_WIRES:
      return a.fdc_wires == b.fdc_wires;
    case TT::PS:
      return a.ps == b.ps;
    case TT::PSC:
      return a.psc == b.psc;
    case TT::RF:
      return a.rf == b.rf;
    case TT::SC:
      return a.sc == b.sc;
    case TT::TAGH:
      return a.tagh == b.tagh;
    case TT::TAGM:
      return a.tagm == b.tagm;
    case TT::TOF:
      return a.tof == b.tof;
    case TT::TPOLSECTOR:
      return a.tpolsector == b.tpolsector;
    default:
      return false;
  }
}

}  // namespace

const DTranslationTable::csc_t& DTranslationTable::GetDAQIndex(
    const DChannelInfo& in_channel) const {
  for (const auto& [key, info] : Get_TT()) {
    if (info.det_sys != in_channel.det_sys) continue;
    if (info.det_sys == UNKNOWN_DETECTOR || info.det_sys >= NUM_DETECTOR_TYPES) {
      jerr << "DTranslationTable::GetDAQIndex(): "
           << "Invalid detector type = " << static_cast<int>(info.det_sys) << endMsg;
      continue;
    }
    if (SameIndex(info, in_channel)) return key;
  }
  throw mota::JException(
      "Could not find DAQ channel in Translaton Table:  " + Channel2Str(in_channel) + "\n");
}

std::string DTranslationTable::Channel2Str(const DChannelInfo& in_channel) const {
  std::ostringstream ss;
  switch (in_channel.det_sys) {
    case BCAL:
      ss << "module = " << in_channel.bcal.module << " layer = " << in_channel.bcal.layer
         << " sector = " << in_channel.bcal.sector << " end = " << in_channel.bcal.end;
      break;
    case CDC:
      ss << "ring = " << in_channel.cdc.ring << " straw = " << in_channel.cdc.straw;
      break;
    case FCAL:
      ss << "row = " << in_channel.fcal.row << " column = " << in_channel.fcal.col;
      break;
    case FDC_CATHODES:
      ss << "package = " << in_channel.fdc_cathodes.package
         << " chamber = " << in_channel.fdc_cathodes.chamber
         << " view = " << in_channel.fdc_cathodes.view
         << " strip = " << in_channel.fdc_cathodes.strip
         << " strip type = " << in_channel.fdc_cathodes.strip_type;
      break;
    case FDC_WIRES:
      ss << "package = " << in_channel.fdc_wires.package
         << " chamber = " << in_channel.fdc_wires.chamber
         << " wire = " << in_channel.fdc_wires.wire;
      break;
    case PS:
      ss << "side = " << in_channel.ps.side << " id = " << in_channel.ps.id;
      break;
    case PSC:
      ss << "id = " << in_channel.psc.id;
      break;
    case TAGH:
      ss << "id = " << in_channel.tagh.id;
      break;
    case RF:
      ss << "system = " << SystemName(in_channel.rf.dSystem);
      break;
    case SC:
      ss << "sector = " << in_channel.sc.sector;
      break;
    case TPOLSECTOR:
      ss << "sector = " << in_channel.tpolsector.sector;
      break;
    case TAGM:
      ss << "row = " << in_channel.tagm.row << " column = " << in_channel.tagm.col;
      break;
    case TOF:
      ss << "plane = " << in_channel.tof.plane << " bar = " << in_channel.tof.bar
         << " end = " << in_channel.tof.end;
      break;
    default:
      ss << "Unknown detector type" << std::endl;
      break;
  }
  return ss.str();
}

std::string DTranslationTable::DetectorName(Detector_t type) {
  for (const DetectorRow& row : kDetectors) {
    if (row.det == type) return row.name;
  }
  return "UNKNOWN";
}

// ---- restricting the decoding

void DTranslationTable::SetSystemsToParse(std::string systems,
                                          mota::JEventSource* eventsource) const {
  if (systems.empty()) return;
  if (!dynamic_cast<JEventSource_TARN*>(eventsource)) {
    jerr << "eventsource not a JEventSource_TARN object! Cannot restrict parsing list!" << endMsg;
    return;
  }
  std::map<std::string, Detector_t> by_name;
  for (int d = UNKNOWN_DETECTOR; d < NUM_DETECTOR_TYPES; ++d) {
    by_name[DetectorName(static_cast<Detector_t>(d))] = static_cast<Detector_t>(d);
  }
  const rocid_by_system_t& crates_of = Get_ROCID_By_System();
  const RocidMaps& renaming = Renaming();

  std::lock_guard<std::mutex> lock(Get_TT_Mutex());
  std::string piece;
  std::istringstream pieces(systems);
  while (std::getline(pieces, piece, ',')) {
    const auto named = by_name.find(piece);
    const Detector_t det = named == by_name.end() ? UNKNOWN_DETECTOR : named->second;
    std::set<uint32_t> crates;
    auto add_crates_of = [&](Detector_t d) {
      const auto found = crates_of.find(d);
      if (found != crates_of.end()) crates.insert(found->second.begin(), found->second.end());
    };
    add_crates_of(det);
    if (piece == "FDC") {
      add_crates_of(FDC_CATHODES);
      add_crates_of(FDC_WIRES);
    }
    if (piece == "PS") add_crates_of(PSC);

    for (uint32_t crate : crates) {
      // The source decodes crates by the numbers of the data: a crate the
      // renaming file gives this number is decoded under its own, and the
      // table's number itself only when no crate is renamed away from it.
      std::set<uint32_t> data_crates;
      const auto renamed_from = renaming.inverse.find(crate);
      if (renamed_from != renaming.inverse.end()) data_crates.insert(renamed_from->second);
      if (renaming.map.count(crate) == 0) data_crates.insert(crate);
      for (uint32_t data_crate : data_crates) {
        ROCIDS_TO_PARSE.insert(data_crate);
        if (VERBOSE > 0) {
          ttout << "Added rocid " << data_crate << " for system " << piece << " to parse list"
                << std::endl;
        }
      }
    }
  }
}
