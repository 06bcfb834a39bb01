// Python module libcobrems: the coherent-bremsstrahlung calculator for scripts.

#include <Python.h>

#include <boost/python.hpp>
#include <cstring>
#include <string>

#include "cobrems/CobremsGenerator.h"

namespace bp = boost::python;

namespace {

/// A script array seen as contiguous native doubles, for the lifetime of this object.
/// Anything else -- no buffer, another item type, fewer than `nbins` items, or a read-only
/// buffer where the values are written -- raises a Python exception before any value is read.
class DoubleArrayView {
 public:
  DoubleArrayView(const bp::object& array, int nbins, const char* role, bool writable) {
    const int flags = PyBUF_FORMAT | PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(array.ptr(), &view_, flags) != 0) {
      PyErr_Clear();
      Raise(PyExc_TypeError, std::string("applyBeamCrystalConvolution: ") + role +
                                 (writable ? " must be a writable" : " must be a") +
                                 " array of doubles (typecode 'd')");
    }
    held_ = true;
    if (!HoldsNativeDoubles()) {
      Raise(PyExc_TypeError, std::string("applyBeamCrystalConvolution: ") + role +
                                 " must be an array of doubles (typecode 'd')");
    }
    if (view_.len / Py_ssize_t(sizeof(double)) < nbins) {
      Raise(PyExc_ValueError, std::string("applyBeamCrystalConvolution: ") + role + " holds " +
                                  std::to_string(view_.len / Py_ssize_t(sizeof(double))) +
                                  " values, fewer than nbins = " + std::to_string(nbins));
    }
  }
  DoubleArrayView(const DoubleArrayView&) = delete;
  DoubleArrayView& operator=(const DoubleArrayView&) = delete;
  ~DoubleArrayView() {
    if (held_) PyBuffer_Release(&view_);
  }

  double* data() const { return static_cast<double*>(view_.buf); }

 private:
  bool HoldsNativeDoubles() const {
    if (view_.itemsize != Py_ssize_t(sizeof(double)) || view_.format == nullptr) return false;
    const char* format = view_.format;
    if (*format == '@' || *format == '=') ++format;
    return std::strcmp(format, "d") == 0;
  }

  [[noreturn]] void Raise(PyObject* type, const std::string& message) {
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
    PyErr_SetString(type, message.c_str());
    bp::throw_error_already_set();
    throw;  // not reached: throw_error_already_set always throws
  }

  Py_buffer view_{};
  bool held_ = false;
};

/// Convolution of the spectrum in `yarr` (at the energies in `xarr`) with the beam and crystal
/// spreads; `yarr` is replaced in place.  Precondition, checked: both arrays hold at least
/// `nbins` doubles.
void pyApplyBeamCrystalConvolution(const CobremsGenerator& generator, int nbins, bp::object xarr,
                                   bp::object yarr) {
  if (nbins < 0) {
    PyErr_SetString(PyExc_ValueError, "applyBeamCrystalConvolution: nbins must not be negative");
    bp::throw_error_already_set();
  }
  const DoubleArrayView x(xarr, nbins, "xarr", false);
  const DoubleArrayView y(yarr, nbins, "yarr", true);
  generator.applyBeamCrystalConvolution(nbins, x.data(), y.data());
}

using Generator = CobremsGenerator;
double (Generator::*const kRateTdx1)(double) = &Generator::Rate_dNtdx;
double (Generator::*const kRateTdx3)(double, double, double) = &Generator::Rate_dNtdx;
double (Generator::*const kRateCdx1)(double) = &Generator::Rate_dNcdx;
double (Generator::*const kRateCdx3)(double, double, double) = &Generator::Rate_dNcdx;
double (Generator::*const kRateCdxdp)(double, double) = &Generator::Rate_dNcdxdp;
double (Generator::*const kAcceptance1)(double) const = &Generator::Acceptance;
double (Generator::*const kAcceptance4)(double, double, double,
                                        double) const = &Generator::Acceptance;

}  // namespace

BOOST_PYTHON_MODULE(libcobrems) {
  bp::class_<Generator>("CobremsGenerator",
                        "coherent bremsstrahlung spectrum and polarization calculator, with "
                        "methods for generating random Monte Carlo samples",
                        bp::init<double, double>())
      .def("setBeamEnergy", &Generator::setBeamEnergy)
      .def("setBeamErms", &Generator::setBeamErms)
      .def("setBeamEmittance", &Generator::setBeamEmittance)
      .def("setCollimatorSpotrms", &Generator::setCollimatorSpotrms)
      .def("setCollimatorDistance", &Generator::setCollimatorDistance)
      .def("setCollimatorDiameter", &Generator::setCollimatorDiameter)
      .def("setTargetThickness", &Generator::setTargetThickness)
      .def("setTargetCrystal", &Generator::setTargetCrystal)
      .def("resetTargetOrientation", &Generator::resetTargetOrientation)
      .def("setCoherentEdge", &Generator::setCoherentEdge)
      .def("setTargetThetax", &Generator::setTargetThetax)
      .def("setTargetThetay", &Generator::setTargetThetay)
      .def("setTargetThetaz", &Generator::setTargetThetaz)
      .def("RotateTarget", &Generator::RotateTarget)
      .def("getBeamEnergy", &Generator::getBeamEnergy)
      .def("getBeamErms", &Generator::getBeamErms)
      .def("getBeamEmittance", &Generator::getBeamEmittance)
      .def("getCollimatorSpotrms", &Generator::getCollimatorSpotrms)
      .def("getCollimatorDistance", &Generator::getCollimatorDistance)
      .def("getCollimatorDiameter", &Generator::getCollimatorDiameter)
      .def("getTargetThickness", &Generator::getTargetThickness)
      .def("getTargetCrystal", &Generator::getTargetCrystal)
      .def("getTargetCrystalNsites", &Generator::getTargetCrystalNsites)
      .def("getTargetCrystalAtomicNumber", &Generator::getTargetCrystalAtomicNumber)
      .def("getTargetCrystalAtomicWeight", &Generator::getTargetCrystalAtomicWeight)
      .def("getTargetCrystalDensity", &Generator::getTargetCrystalDensity)
      .def("getTargetCrystalLatticeConstant", &Generator::getTargetCrystalLatticeConstant)
      .def("getTargetCrystalRadiationLength", &Generator::getTargetCrystalRadiationLength)
      .def("getTargetCrystalDebyeWallerConst", &Generator::getTargetCrystalDebyeWallerConst)
      .def("getTargetCrystalMosaicSpread", &Generator::getTargetCrystalMosaicSpread)
      .def("getTargetCrystalBetaFF", &Generator::getTargetCrystalBetaFF)
      .def("getTargetThetax", &Generator::getTargetThetax)
      .def("getTargetThetay", &Generator::getTargetThetay)
      .def("getTargetThetaz", &Generator::getTargetThetaz)
      .def("getTargetRadiationLength_PDG", &Generator::getTargetRadiationLength_PDG)
      .def("getTargetRadiationLength_Schiff", &Generator::getTargetRadiationLength_Schiff)
      .def("getTargetDebyeWallerConstant", &Generator::getTargetDebyeWallerConstant)
      .def("getCollimatedFlag", &Generator::getCollimatedFlag)
      .def("setCollimatedFlag", &Generator::setCollimatedFlag)
      .def("getPolarizedFlag", &Generator::getPolarizedFlag)
      .def("setPolarizedFlag", &Generator::setPolarizedFlag)
      .def("applyBeamCrystalConvolution", &pyApplyBeamCrystalConvolution)
      .def("printBeamlineInfo", &Generator::printBeamlineInfo)
      .def("printTargetCrystalInfo", &Generator::printTargetCrystalInfo)
      .def("CoherentEnhancement", &Generator::CoherentEnhancement)
      .def("Rate_dNtdx", kRateTdx1)
      .def("Rate_dNtdx", kRateTdx3)
      .def("Rate_dNtdk", &Generator::Rate_dNtdk)
      .def("Rate_dNcdx", kRateCdx1)
      .def("Rate_dNcdx", kRateCdx3)
      .def("Rate_dNcdxdp", kRateCdxdp)
      .def("Rate_dNidx", &Generator::Rate_dNidx)
      .def("Rate_dNBidx", &Generator::Rate_dNBidx)
      .def("Rate_dNidxdt2", &Generator::Rate_dNidxdt2)
      .def("Rate_para", &Generator::Rate_para)
      .def("Rate_ortho", &Generator::Rate_ortho)
      .def("Polarization", &Generator::Polarization)
      .def("Acceptance", kAcceptance1)
      .def("Acceptance", kAcceptance4)
      .def("Sigma2MS", &Generator::Sigma2MS)
      .def("Sigma2MS_Kaune", &Generator::Sigma2MS_Kaune)
      .def("Sigma2MS_PDG", &Generator::Sigma2MS_PDG)
      .def("Sigma2MS_Geant", &Generator::Sigma2MS_Geant)
      .def("Sigma2MS_Hanson", &Generator::Sigma2MS_Hanson)
      .def_readonly("dpi", &Generator::dpi)
      .def_readonly("me", &Generator::me)
      .def_readonly("alpha", &Generator::alpha)
      .def_readonly("hbarc", &Generator::hbarc);
}
