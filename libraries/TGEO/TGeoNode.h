#pragma once

#include <TNamed.h>

class TGeoMatrix;
class TGeoVolume;

/// One placement of a volume in its mother: copy number and matrix. Its name is the volume's
/// name, "_" and the copy number, e.g. "HALL_1". Nodes belong to their mother volume.
class TGeoNode : public TNamed {
 public:
  ~TGeoNode() override = default;

  TGeoVolume* GetVolume() const { return fVolume; }
  TGeoVolume* GetMotherVolume() const { return fMother; }
  virtual TGeoMatrix* GetMatrix() const = 0;
  Int_t GetNumber() const { return fNumber; }
  void MasterToLocal(const Double_t* master, Double_t* local) const;
  void LocalToMaster(const Double_t* local, Double_t* master) const;

  void SetMotherVolume(TGeoVolume* mother) { fMother = mother; }
  /// Sets the copy number and with it the name.
  void SetNumber(Int_t copy);

 protected:
  explicit TGeoNode(const TGeoVolume* volume);

 private:
  TGeoVolume* fVolume;
  TGeoVolume* fMother = nullptr;
  Int_t fNumber = 0;
};

/// A node positioned by a matrix of the manager; the cells of a division are such nodes too.
class TGeoNodeMatrix : public TGeoNode {
 public:
  TGeoNodeMatrix(const TGeoVolume* volume, const TGeoMatrix* matrix);
  TGeoMatrix* GetMatrix() const override { return fMatrix; }

 private:
  TGeoMatrix* fMatrix;
};
