#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/truth/DGenReconHistograms.h>

#include <TH1I.h>
#include <TH2I.h>

#include <string>

namespace {

/// Pull and pull-axis range, whatever the binning members hold.
constexpr double kPullRange = 10.0;
/// Range of the thrown/reconstructed matching figure of merit.
constexpr double kMinMatchFOM = 0.0;
constexpr double kMaxMatchFOM = 1.0;

enum class Axis {
  kNone,
  kDeltaPOverP,
  kDeltaTheta,
  kDeltaPhi,
  kDeltaT,
  kDeltaVertexZ,
  kP,
  kTheta,
  kPull,
  kPullAxis,
  kMatchFOM
};

struct AxisBinning {
  int bins;
  double low;
  double high;
};

/// What the booking of one particle's set needs besides the rows.
struct BookingContext {
  const DHistogramMaker& maker;
  std::string label;  // the particle's ROOT label, start of every title
  const DGenReconBinning& binning;
  bool charged;
  unsigned int match_fom_bins;  // 0: no track-comparison histograms
};

AxisBinning BinningOf(Axis axis, const DGenReconBinning& b, unsigned int match_fom_bins = 0) {
  switch (axis) {
    case Axis::kDeltaPOverP:
      return {int(b.dNumDeltaPOverPBins), b.dMinDeltaPOverP, b.dMaxDeltaPOverP};
    case Axis::kDeltaTheta:
      return {int(b.dNumDeltaThetaBins), b.dMinDeltaTheta, b.dMaxDeltaTheta};
    case Axis::kDeltaPhi:
      return {int(b.dNumDeltaPhiBins), b.dMinDeltaPhi, b.dMaxDeltaPhi};
    case Axis::kDeltaT:
      return {int(b.dNumDeltaTBins), b.dMinDeltaT, b.dMaxDeltaT};
    case Axis::kDeltaVertexZ:
      return {int(b.dNumDeltaVertexZBins), b.dMinDeltaVertexZ, b.dMaxDeltaVertexZ};
    case Axis::kP:
      return {int(b.dNum2DPBins), b.dMinP, b.dMaxP};
    case Axis::kTheta:
      return {int(b.dNum2DThetaBins), b.dMinTheta, b.dMaxTheta};
    case Axis::kPull:
      return {int(b.dNumPullBins), -kPullRange, kPullRange};
    case Axis::kPullAxis:
      return {int(b.dNum2DPullBins), -kPullRange, kPullRange};
    case Axis::kMatchFOM:
      return {int(match_fom_bins), kMinMatchFOM, kMaxMatchFOM};
    case Axis::kNone:
      break;
  }
  return {0, 0.0, 0.0};
}

/// Which particles a histogram is booked for.
enum class For { kAll, kCharged, kNeutral, kTrackComparison };

/// One histogram of the set: a one-dimensional one (y kNone) into `h1`, else into `h2`.
struct Row {
  const char* name;
  const char* title;  // after the particle's ROOT label
  Axis x;
  Axis y;
  For booked_for;
  TH1I* DGenReconHists::*h1;
  TH2I* DGenReconHists::*h2;
};

using H = DGenReconHists;

const Row kParticleRows[] = {
    {"MatchFOM", ";Thrown/Reconstructed Matching FOM", Axis::kMatchFOM, Axis::kNone,
     For::kTrackComparison, &H::dMatchFOM, nullptr},
    {"DeltaPOverP", ";#Deltap/p (Reconstructed - Thrown)", Axis::kDeltaPOverP, Axis::kNone,
     For::kAll, &H::dDeltaPOverP, nullptr},
    {"DeltaTheta", ";#Delta#theta#circ (Reconstructed - Thrown)", Axis::kDeltaTheta, Axis::kNone,
     For::kAll, &H::dDeltaTheta, nullptr},
    {"DeltaPhi", ";#Delta#phi#circ (Reconstructed - Thrown)", Axis::kDeltaPhi, Axis::kNone,
     For::kAll, &H::dDeltaPhi, nullptr},
    {"DeltaT", ";#Deltat (ns) (Reconstructed - Thrown)", Axis::kDeltaT, Axis::kNone, For::kAll,
     &H::dDeltaT, nullptr},
    {"DeltaT_BCAL", " in BCAL;#Deltat (ns) (Reconstructed - Thrown)", Axis::kDeltaT, Axis::kNone,
     For::kAll, &H::dDeltaT_BCAL, nullptr},
    {"DeltaT_TOF", " in TOF;#Deltat (ns) (Reconstructed - Thrown)", Axis::kDeltaT, Axis::kNone,
     For::kCharged, &H::dDeltaT_TOF, nullptr},
    {"DeltaT_FCAL", " in FCAL;#Deltat (ns) (Reconstructed - Thrown)", Axis::kDeltaT, Axis::kNone,
     For::kNeutral, &H::dDeltaT_FCAL, nullptr},
    {"DeltaVertexZ", ";#DeltaVertex-Z (cm) (Reconstructed - Thrown)", Axis::kDeltaVertexZ,
     Axis::kNone, For::kAll, &H::dDeltaVertexZ, nullptr},
    {"DeltaPOverPVsP", ";p (GeV/c);#Deltap/p (Reconstructed - Thrown)", Axis::kP,
     Axis::kDeltaPOverP, For::kAll, nullptr, &H::dDeltaPOverPVsP},
    {"DeltaPOverPVsTheta", ";#theta#circ;#Deltap/p (Reconstructed - Thrown)", Axis::kTheta,
     Axis::kDeltaPOverP, For::kAll, nullptr, &H::dDeltaPOverPVsTheta},
    {"DeltaThetaVsP", ";p (GeV/c);#Delta#theta#circ (Reconstructed - Thrown)", Axis::kP,
     Axis::kDeltaTheta, For::kAll, nullptr, &H::dDeltaThetaVsP},
    {"DeltaThetaVsTheta", ";#theta#circ;#Delta#theta#circ (Reconstructed - Thrown)", Axis::kTheta,
     Axis::kDeltaTheta, For::kAll, nullptr, &H::dDeltaThetaVsTheta},
    {"DeltaPhiVsP", ";p (GeV/c);#Delta#phi#circ (Reconstructed - Thrown)", Axis::kP,
     Axis::kDeltaPhi, For::kAll, nullptr, &H::dDeltaPhiVsP},
    {"DeltaPhiVsTheta", ";#theta#circ;#Delta#phi#circ (Reconstructed - Thrown)", Axis::kTheta,
     Axis::kDeltaPhi, For::kAll, nullptr, &H::dDeltaPhiVsTheta},
    {"DeltaTVsTheta", ";#theta#circ;#Deltat (ns) (Reconstructed - Thrown)", Axis::kTheta,
     Axis::kDeltaT, For::kAll, nullptr, &H::dDeltaTVsTheta},
    {"DeltaTVsP", ";p (GeV/c);#Deltat (ns) (Reconstructed - Thrown)", Axis::kP, Axis::kDeltaT,
     For::kAll, nullptr, &H::dDeltaTVsP},
    {"DeltaVertexZVsTheta", ";#theta#circ;#DeltaVertex-Z (cm) (Reconstructed - Thrown)",
     Axis::kTheta, Axis::kDeltaVertexZ, For::kAll, nullptr, &H::dDeltaVertexZVsTheta},
    {"PVsTheta_LargeDeltaT", ";#theta#circ;p (GeV/c)", Axis::kTheta, Axis::kP,
     For::kTrackComparison, nullptr, &H::dPVsTheta_LargeDeltaT},
};

const Row kTimePullRows[] = {
    {"TimePull_CDC", ";#Deltat/#sigma_{#Deltat}", Axis::kPull, Axis::kNone, For::kCharged,
     &H::dTimePull_CDC, nullptr},
    {"TimePullVsTheta_CDC", ";#theta#circ;#Deltat/#sigma_{#Deltat}", Axis::kTheta, Axis::kPullAxis,
     For::kCharged, nullptr, &H::dTimePullVsTheta_CDC},
    {"TimePullVsP_CDC", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::kP, Axis::kPullAxis,
     For::kCharged, nullptr, &H::dTimePullVsP_CDC},
    {"TimePull_ST", ";#Deltat/#sigma_{#Deltat}", Axis::kPull, Axis::kNone, For::kCharged,
     &H::dTimePull_ST, nullptr},
    {"TimePullVsTheta_ST", ";#theta#circ;#Deltat/#sigma_{#Deltat}", Axis::kTheta, Axis::kPullAxis,
     For::kCharged, nullptr, &H::dTimePullVsTheta_ST},
    {"TimePullVsP_ST", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::kP, Axis::kPullAxis,
     For::kCharged, nullptr, &H::dTimePullVsP_ST},
    {"TimePull_BCAL", ";#Deltat/#sigma_{#Deltat}", Axis::kPull, Axis::kNone, For::kAll,
     &H::dTimePull_BCAL, nullptr},
    {"TimePullVsTheta_BCAL", ";#theta#circ;#Deltat/#sigma_{#Deltat}", Axis::kTheta, Axis::kPullAxis,
     For::kAll, nullptr, &H::dTimePullVsTheta_BCAL},
    {"TimePullVsP_BCAL", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::kP, Axis::kPullAxis,
     For::kAll, nullptr, &H::dTimePullVsP_BCAL},
    {"TimePull_TOF", ";#Deltat/#sigma_{#Deltat}", Axis::kPull, Axis::kNone, For::kCharged,
     &H::dTimePull_TOF, nullptr},
    {"TimePullVsP_TOF", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::kP, Axis::kPullAxis,
     For::kCharged, nullptr, &H::dTimePullVsP_TOF},
    {"TimePull_FCAL", ";#Deltat/#sigma_{#Deltat}", Axis::kPull, Axis::kNone, For::kAll,
     &H::dTimePull_FCAL, nullptr},
    {"TimePullVsP_FCAL", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::kP, Axis::kPullAxis,
     For::kAll, nullptr, &H::dTimePullVsP_FCAL},
};

/// Name and title parts of the pull kinds, by index in the list of kinds.
const char* const kPullNames[kNumPullTypes] = {"E", "Px", "Py", "Pz", "Xx", "Xy", "Xz", "T"};
const char* const kPullTitles[kNumPullTypes] = {"E",     "p_{x}", "p_{y}", "p_{z}",
                                                "x_{x}", "x_{y}", "x_{z}", "t"};

bool IsBooked(For booked_for, const BookingContext& context) {
  switch (booked_for) {
    case For::kAll:
      return true;
    case For::kCharged:
      return context.charged;
    case For::kNeutral:
      return !context.charged;
    case For::kTrackComparison:
      return context.match_fom_bins > 0;
  }
  return false;
}

template <size_t N>
void BookRows(const Row (&rows)[N], DGenReconHists& hists, const BookingContext& context) {
  for (const Row& row : rows) {
    if (!IsBooked(row.booked_for, context)) continue;
    const AxisBinning x = BinningOf(row.x, context.binning, context.match_fom_bins);
    const std::string title = context.label + row.title;
    if (row.y == Axis::kNone) {
      hists.*row.h1 = context.maker.Book1D(row.name, title, x.bins, x.low, x.high);
    } else {
      const AxisBinning y = BinningOf(row.y, context.binning);
      hists.*row.h2 =
          context.maker.Book2D(row.name, title, x.bins, x.low, x.high, y.bins, y.low, y.high);
    }
  }
}

void Fill(TH1I* hist, double x) {
  if (hist != nullptr) hist->Fill(x);
}

void Fill(TH2I* hist, double x, double y) {
  if (hist != nullptr) hist->Fill(x, y);
}

}  // namespace

std::deque<DKinFitPullType> AllPullTypes() {
  std::deque<DKinFitPullType> kinds;
  for (int kind = 0; kind < kNumPullTypes; ++kind)
    kinds.push_back(static_cast<DKinFitPullType>(kind));
  return kinds;
}

TH1I* BookRFBeamBunchDeltaT(const DHistogramMaker& locMaker, const DGenReconBinning& locBinning) {
  return locMaker.Book1D("DeltaT_RFBeamBunch", ";RF #Deltat (Reconstructed - Thrown)",
                         int(locBinning.dNumRFDeltaTBins), locBinning.dMinRFDeltaT,
                         locBinning.dMaxRFDeltaT);
}

void DGenReconHists::BookDifferences(const DHistogramMaker& locMaker, Particle_t locPID,
                                     const DGenReconBinning& locBinning,
                                     unsigned int locNumMatchFOMBins) {
  const BookingContext context{locMaker, ParticleName_ROOT(locPID), locBinning,
                               ParticleCharge(locPID) != 0, locNumMatchFOMBins};
  BookRows(kParticleRows, *this, context);
}

void DGenReconHists::BookPulls(const DHistogramMaker& locMaker, Particle_t locPID,
                               const DGenReconBinning& locBinning,
                               const std::deque<DKinFitPullType>& locPullTypes) {
  const BookingContext context{locMaker, ParticleName_ROOT(locPID), locBinning,
                               ParticleCharge(locPID) != 0, 0};
  const AxisBinning pull = BinningOf(Axis::kPull, locBinning);
  const AxisBinning pull_axis = BinningOf(Axis::kPullAxis, locBinning);
  const AxisBinning p = BinningOf(Axis::kP, locBinning);
  const AxisBinning theta = BinningOf(Axis::kTheta, locBinning);
  for (size_t i = 0; i < locPullTypes.size() && i < size_t(kNumPullTypes); ++i) {
    const DKinFitPullType kind = locPullTypes[i];
    if (!PullAppliesTo(kind, context.charged)) continue;
    const std::string name = kPullNames[i];
    const std::string axis = std::string("#Delta") + kPullTitles[i] + "/#sigma_{" + kPullTitles[i] +
                             "} (Reconstructed - Thrown)";
    PullHists& hists = dPulls[kind];
    hists.dPull =
        locMaker.Book1D(name + "Pull", context.label + ";" + axis, pull.bins, pull.low, pull.high);
    hists.dPullVsP = locMaker.Book2D(name + "PullVsP", context.label + ";p (GeV/c);" + axis, p.bins,
                                     p.low, p.high, pull_axis.bins, pull_axis.low, pull_axis.high);
    hists.dPullVsTheta =
        locMaker.Book2D(name + "PullVsTheta", context.label + ";#theta#circ;" + axis, theta.bins,
                        theta.low, theta.high, pull_axis.bins, pull_axis.low, pull_axis.high);
  }
  BookRows(kTimePullRows, *this, context);
}

void DGenReconHists::Fill(const DGenReconComparison& c,
                          const std::deque<DKinFitPullType>& locPullTypes) const {
  const double p = c.dThrownP;
  const double theta = c.dThrownTheta;
  ::Fill(dDeltaPOverP, c.dDeltaPOverP);
  ::Fill(dDeltaTheta, c.dDeltaTheta);
  ::Fill(dDeltaPhi, c.dDeltaPhi);
  ::Fill(dDeltaT, c.dDeltaT);

  if (c.dCharged) {
    if (c.dT0Detector == SYS_START) {
      ::Fill(dTimePull_ST, c.dT0Pull);
      ::Fill(dTimePullVsTheta_ST, theta, c.dT0Pull);
      ::Fill(dTimePullVsP_ST, p, c.dT0Pull);
    }
    const bool cdc_start = c.dT0Detector == SYS_CDC;
    if (cdc_start || c.dT1Detector == SYS_CDC) {
      const double pull = cdc_start ? c.dT0Pull : c.dTimePull;
      ::Fill(dTimePull_CDC, pull);
      ::Fill(dTimePullVsTheta_CDC, theta, pull);
      ::Fill(dTimePullVsP_CDC, p, pull);
    }
  }
  if (c.dT1Detector == SYS_BCAL) {
    ::Fill(dDeltaT_BCAL, c.dDeltaT);
    ::Fill(dTimePull_BCAL, c.dTimePull);
    ::Fill(dTimePullVsTheta_BCAL, theta, c.dTimePull);
    ::Fill(dTimePullVsP_BCAL, p, c.dTimePull);
  } else if (c.dT1Detector == SYS_TOF && c.dCharged) {
    ::Fill(dDeltaT_TOF, c.dDeltaT);
    ::Fill(dTimePull_TOF, c.dTimePull);
    ::Fill(dTimePullVsP_TOF, p, c.dTimePull);
  } else if (c.dT1Detector == SYS_FCAL) {
    if (!c.dCharged) ::Fill(dDeltaT_FCAL, c.dDeltaT);
    ::Fill(dTimePull_FCAL, c.dTimePull);
    ::Fill(dTimePullVsP_FCAL, p, c.dTimePull);
  }

  ::Fill(dDeltaVertexZ, c.dDeltaVertexZ);
  ::Fill(dDeltaPOverPVsP, p, c.dDeltaPOverP);
  ::Fill(dDeltaPOverPVsTheta, theta, c.dDeltaPOverP);
  ::Fill(dDeltaThetaVsP, p, c.dDeltaTheta);
  ::Fill(dDeltaThetaVsTheta, theta, c.dDeltaTheta);
  ::Fill(dDeltaPhiVsP, p, c.dDeltaPhi);
  ::Fill(dDeltaPhiVsTheta, theta, c.dDeltaPhi);
  ::Fill(dDeltaTVsTheta, theta, c.dDeltaT);
  ::Fill(dDeltaTVsP, p, c.dDeltaT);
  ::Fill(dDeltaVertexZVsTheta, theta, c.dDeltaVertexZ);

  for (const DKinFitPullType kind : locPullTypes) {
    if (!PullAppliesTo(kind, c.dCharged)) continue;
    const auto hists = dPulls.find(kind);
    if (hists == dPulls.end()) continue;
    const double pull = c.dPulls[kind];
    ::Fill(hists->second.dPull, pull);
    ::Fill(hists->second.dPullVsP, p, pull);
    ::Fill(hists->second.dPullVsTheta, theta, pull);
  }
}

void DGenReconHists::FillMatchFOM(double locMatchFOM) const {
  ::Fill(dMatchFOM, locMatchFOM);
}

void DGenReconHists::FillLargeDeltaT(const DGenReconComparison& c) const {
  ::Fill(dPVsTheta_LargeDeltaT, c.dThrownTheta, c.dThrownP);
}
