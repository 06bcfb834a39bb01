#pragma once

#include <TNamed.h>

class TGeoMatrix;
class TGeoVolume;

/// One placement of a volume in its mother: copy number and matrix. The mother names it after
/// the volume, "_" and the copy number, e.g. "HALL_1". Nodes belong to their mother volume.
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
  /// Sets the copy number; the name stays as it is.
  void SetNumber(Int_t copy) { fNumber = copy; }

 protected:
  explicit TGeoNode(const TGeoVolume* volume);

 private:
  TGeoVolume* fVolume;
  TGeoVolume* fMother = nullptr;
  Int_t fNumber = 0;
};

/// A node positioned by a matrix of the manager.
class TGeoNodeMatrix : public TGeoNode {
 public:
  TGeoNodeMatrix(const TGeoVolume* volume, const TGeoMatrix* matrix);
  TGeoMatrix* GetMatrix() const override { return fMatrix; }

 private:
  TGeoMatrix* fMatrix;
};

/// A cell of a division: its index (from 0) and the offset of its lower edge along the divided
/// axis (cm, or degrees for an azimuth); its matrix moves the cell's frame to its place.
class TGeoNodeOffset : public TGeoNode {
 public:
  TGeoNodeOffset(const TGeoVolume* volume, Int_t index, Double_t offset, const TGeoMatrix* matrix);
  TGeoMatrix* GetMatrix() const override { return fMatrix; }
  Int_t GetIndex() const { return fIndex; }
  Double_t GetOffset() const { return fOffset; }

 private:
  Int_t fIndex;
  Double_t fOffset;
  TGeoMatrix* fMatrix;
};
