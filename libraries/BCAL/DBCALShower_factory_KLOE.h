#ifndef BCAL_DBCALSHOWER_FACTORY_KLOE_H
#define BCAL_DBCALSHOWER_FACTORY_KLOE_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

#include <vector>

class DBCALPoint;

/// A self-contained barrel clustering on a module x layer x sector cell map. Each point fills
/// its cell with the energies and times of its two ends (from its unified hits); cells with
/// both ends present, above 0.1 MeV and within 35 ns of each other are listed. Each listed cell
/// joins its most energetic neighbour's cluster; clusters whose end times spread by more than
/// BREAK_THRESH_TRMS are broken by the signs of each cell's end-time deviations; clusters close
/// in space and time merge into the more energetic one; every cluster of at least CLUST_THRESH
/// becomes one shower of its cells' points.
///
/// Bookkeeping is in fixed arrays indexed from 1: cells 1 ... celtot, a cluster named by one of
/// its cells (its label), the cells of a cluster forming a circular list through `next`.
class DBCALShower_factory_KLOE : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory_KLOE() = default;
  const char* Tag() override { return "KLOE"; }

  static constexpr int kModules = 48;
  static constexpr int kGridLayers = 10;
  static constexpr int kSectors = 4;
  static constexpr int kMaxCells = 1921;

  float MERGE_THRESH_DIST = 40.0f;    ///< cm
  float MERGE_THRESH_TIME = 2.5f;     ///< ns
  float MERGE_THRESH_ZDIST = 30.0f;   ///< cm
  float MERGE_THRESH_XYDIST = 40.0f;  ///< cm
  float BREAK_THRESH_TRMS = 5.0f;     ///< ns
  float CLUST_THRESH = 0.03f;         ///< GeV
  double m_z_target_center = 0.0;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  void CellRecon(mota::JEventLoop* loop);
  void CeleToArray();
  void PreCluster(mota::JEventLoop* loop);
  void Connect(int n, int m);
  void ClusNorm();
  void ClusAnalysis();
  void Clus_Break(int L);
  void FindPointsInShower(int L, mota::JEventLoop* loop, std::vector<const DBCALPoint*>& points);
  bool Neighbours(int i, int j) const;

  // Cell grid [module - 1][layer - 1][sector - 1].
  float ecel_a[kModules][kGridLayers][kSectors] = {};
  float ecel_b[kModules][kGridLayers][kSectors] = {};
  float tcel_a[kModules][kGridLayers][kSectors] = {};
  float tcel_b[kModules][kGridLayers][kSectors] = {};
  float xx[kModules][kGridLayers][kSectors] = {};
  float yy[kModules][kGridLayers][kSectors] = {};
  float zOffset = 0.0f;
  float xcel[kModules][kGridLayers][kSectors] = {};
  float ycel[kModules][kGridLayers][kSectors] = {};
  float zcel[kModules][kGridLayers][kSectors] = {};
  float tcel[kModules][kGridLayers][kSectors] = {};
  float ecel[kModules][kGridLayers][kSectors] = {};
  float tcell_anor[kModules][kGridLayers][kSectors] = {};
  float tcell_bnor[kModules][kGridLayers][kSectors] = {};

  // Cell list.
  float ethr_cell = 0.0001f;  ///< GeV
  int celtot = 0;
  int narr[4][kMaxCells] = {};
  int nclus[kMaxCells] = {};
  int next[kMaxCells] = {};
  float e_cel[kMaxCells] = {}, x_cel[kMaxCells] = {}, y_cel[kMaxCells] = {};
  float z_cel[kMaxCells] = {}, t_cel[kMaxCells] = {};
  float ta_cel[kMaxCells] = {}, tb_cel[kMaxCells] = {};
  float celdata[4][kMaxCells] = {};

  // Clusters by label.
  int clstot = 0;
  float e_cls[kMaxCells] = {}, x_cls[kMaxCells] = {}, y_cls[kMaxCells] = {};
  float z_cls[kMaxCells] = {}, t_cls[kMaxCells] = {};
  float ea_cls[kMaxCells] = {}, eb_cls[kMaxCells] = {};
  float ta_cls[kMaxCells] = {}, tb_cls[kMaxCells] = {};
  float tsqr_a[kMaxCells] = {}, tsqr_b[kMaxCells] = {};
  float trms_a[kMaxCells] = {}, trms_b[kMaxCells] = {};
  float e2_a[kMaxCells] = {}, e2_b[kMaxCells] = {};
  int clspoi[kMaxCells] = {};
  int ncltot[kMaxCells] = {};
};

#endif
