#include "DPSPairs.h"

bool DPSPair_SortByTimeDifference(const DPSPair* pair1, const DPSPair* pair2) {
  return pair1->TimeDifference() < pair2->TimeDifference();
}

bool DPSCPair_SortByTimeDifference(const DPSCPair* pair1, const DPSCPair* pair2) {
  return pair1->TimeDifference() < pair2->TimeDifference();
}
