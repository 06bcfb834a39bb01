// DAnalysisAction: the base of every analysis action, a cut or a histogram filler run on the
// combinations of one reaction (or, without a reaction, once per event).
//
// A derived action books its histograms and fetches what it needs in `Initialize` (which the
// results factory calls at every run start, so it may run more than once) and judges or fills
// one combination in `Perform_Action` (true: the combination passes). Its histograms live in
// the directory "<reaction name>/<action name>" ("Independent" without a reaction) of the open
// output file named by "OUTPUT_FILENAME" (default "zt_root.root"); booking and filling happen
// under the application's "root" write lock, which the caller holds.
//
// A caller may rely on:
// - the action name is the base name, followed by "_" and the unique string when that is not
//   empty; it names the action's directory;
// - an action that needs kinematic-fit results on a reaction without a fit stops the process
//   when it is built;
// - the constructor creates no histogram, directory or parameter;
// - the combination counters are written without a lock: an instance serves one thread at a
//   time (each event loop owns its reactions and their actions).
#ifndef ANALYSIS_ACTIONS_DANALYSISACTION_H
#define ANALYSIS_ACTIONS_DANALYSISACTION_H

#include <cstddef>
#include <set>
#include <string>

namespace mota {
class JEventLoop;
}
class DParticleCombo;
class DReaction;
class TDirectoryFile;

class DAnalysisAction {
 public:
  /// Default output file of the histograms.
  static constexpr const char* kDefaultOutputFileName = "zt_root.root";

  DAnalysisAction(const DReaction* locReaction, std::string locActionBaseName,
                  bool locUseKinFitResultsFlag, std::string locActionUniqueString = "");
  DAnalysisAction(const DAnalysisAction&) = delete;
  DAnalysisAction& operator=(const DAnalysisAction&) = delete;
  virtual ~DAnalysisAction() = default;

  virtual std::string Get_ActionName() const { return dActionName; }
  virtual void Initialize(mota::JEventLoop* locEventLoop) = 0;
  /// True when the combination passes (a histogram action returns true). `locParticleCombo` is
  /// null for an action without a reaction.
  virtual bool Perform_Action(mota::JEventLoop* locEventLoop,
                              const DParticleCombo* locParticleCombo) = 0;

  /// Runs the action on one combination: the counters become 0 and 1, and the result of
  /// `Perform_Action` is returned, inverted for an anti-cut.
  bool operator()(mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo);
  /// Runs the action on the event's surviving combinations, in the set's order, and erases each
  /// one that does not pass (whose result equals `dPerformAntiCut`). Without a reaction,
  /// `Perform_Action(loop, null)` runs once and nothing is erased. True when combinations remain.
  bool operator()(mota::JEventLoop* locEventLoop,
                  std::set<const DParticleCombo*>& locSurvivingParticleCombos);

  const DReaction* Get_Reaction() const { return dReaction; }
  bool Get_UseKinFitResultsFlag() const { return dUseKinFitResultsFlag; }
  const std::string& Get_ActionUniqueString() const { return dActionUniqueString; }
  const std::string& Get_OutputFileName() const { return dOutputFileName; }
  /// The combinations of this event already handed to `Perform_Action` (0 during the first).
  size_t Get_NumPreviousParticleCombos() const { return dNumPreviousParticleCombos; }
  /// The combinations of this event that the action is run on.
  size_t Get_NumParticleCombos() const { return dNumParticleCombos; }

  /// Set: the action passes what it would reject, and rejects what it would pass.
  bool dPerformAntiCut = false;

 protected:
  // ROOT directories and histograms; the caller holds the "root" write lock.

  /// Makes the output file's top directory current and returns it. Stops the process when the
  /// file is not open.
  TDirectoryFile* ChangeTo_BaseDirectory() const;
  /// Gets or creates "<reaction name>/<action name>" in the output file, makes it current and
  /// returns it.
  TDirectoryFile* CreateAndChangeTo_ActionDirectory() const;
  /// Gets or creates the directory `locDirName` (titled `locDirTitle`) in the current directory,
  /// makes it current and returns it.
  TDirectoryFile* CreateAndChangeTo_Directory(const std::string& locDirName,
                                              const std::string& locDirTitle) const;
  /// As above, inside `locBaseDirectory`.
  TDirectoryFile* CreateAndChangeTo_Directory(TDirectoryFile* locBaseDirectory,
                                              const std::string& locDirName,
                                              const std::string& locDirTitle) const;
  /// As above, inside the directory at `locBaseDirectoryPath` of the current file ("/" its top).
  TDirectoryFile* CreateAndChangeTo_Directory(const std::string& locBaseDirectoryPath,
                                              const std::string& locDirName,
                                              const std::string& locDirTitle) const;

  /// The histogram of that name in the current directory, or a new one there, which the
  /// directory owns; so every event loop's instance of an action shares one histogram per name.
  /// T is TH1I, TH1F or TH1D; null when the class check fails.
  template <class T>
  T* GetOrCreate_Histogram(const std::string& locHistName, const std::string& locHistTitle,
                           int locNumBins, double locLowEdge, double locHighEdge) const;
  /// The 2-D form; T is TH2I, TH2F or TH2D.
  template <class T>
  T* GetOrCreate_Histogram(const std::string& locHistName, const std::string& locHistTitle,
                           int locNumBinsX, double locLowEdgeX, double locHighEdgeX,
                           int locNumBinsY, double locLowEdgeY, double locHighEdgeY) const;
  /// T is a 1-D histogram class (inherits TH1, is not TH1, and is neither 2-D nor 3-D);
  /// otherwise says so on standard output.
  template <class T>
  bool Check_IsValidTH1(const std::string& locHistName) const;
  /// T is a 2-D histogram class (inherits TH2, is not TH2, and is not 3-D).
  template <class T>
  bool Check_IsValidTH2(const std::string& locHistName) const;

  const DReaction* dReaction;
  std::string dActionName;
  bool dUseKinFitResultsFlag;
  std::string dActionUniqueString;
  std::string dOutputFileName = kDefaultOutputFileName;
  size_t dNumPreviousParticleCombos = 0;
  size_t dNumParticleCombos = 0;
};

#endif  // ANALYSIS_ACTIONS_DANALYSISACTION_H
