#include <TGeoMatrix.h>
#include <TGeoNode.h>
#include <TGeoVolume.h>

#include <string>

TGeoNode::TGeoNode(const TGeoVolume* volume)
    : TNamed(volume ? volume->GetName() : "", ""), fVolume(const_cast<TGeoVolume*>(volume)) {}

void TGeoNode::MasterToLocal(const Double_t* master, Double_t* local) const {
  GetMatrix()->MasterToLocal(master, local);
}

void TGeoNode::LocalToMaster(const Double_t* local, Double_t* master) const {
  GetMatrix()->LocalToMaster(local, master);
}

TGeoNodeMatrix::TGeoNodeMatrix(const TGeoVolume* volume, const TGeoMatrix* matrix)
    : TGeoNode(volume),
      fMatrix(const_cast<TGeoMatrix*>(matrix ? matrix : static_cast<TGeoMatrix*>(gGeoIdentity))) {}

TGeoNodeOffset::TGeoNodeOffset(const TGeoVolume* volume, Int_t index, Double_t offset,
                               const TGeoMatrix* matrix)
    : TGeoNode(volume), fIndex(index), fOffset(offset), fMatrix(const_cast<TGeoMatrix*>(matrix)) {}
