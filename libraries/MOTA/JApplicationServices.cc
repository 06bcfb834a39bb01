// The application's shared services: per-run calibrations and geometries,
// and the named reader-writer locks.
#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JCalibrationFile.h>
#include <MOTA/JCalibrationGenerator.h>
#include <MOTA/JException.h>
#include <MOTA/JGeometry.h>
#include <MOTA/JGeometryXML.h>
#include <MOTA/JRWLock.h>
#include <MOTA/JStreamLog.h>
#include <MOTA/JText.h>

#include <cstdlib>

namespace mota {

using text::Environment;
using text::StartsWith;

// ----------------------------------------------------------------------------
// Calibrations and geometries

JCalibration* JApplication::FindJCalibration(unsigned run) {
  const std::string url = Environment("MOTA_CALIB_URL");
  const std::string context = Environment("MOTA_CALIB_CONTEXT", "default");
  const auto run_number = static_cast<int32_t>(run);
  std::lock_guard<std::mutex> lock(calibration_mutex_);
  for (const auto& calibration : calibrations_) {
    if (calibration->GetURL() == url && calibration->GetContext() == context &&
        calibration->GetRunMin() <= run_number && run_number <= calibration->GetRunMax()) {
      return calibration.get();
    }
  }
  return nullptr;
}

JCalibration* JApplication::GetJCalibration(unsigned run) {
  if (JCalibration* existing = FindJCalibration(run)) return existing;
  const std::string url = Environment("MOTA_CALIB_URL");
  const std::string context = Environment("MOTA_CALIB_CONTEXT", "default");
  const auto run_number = static_cast<int32_t>(run);
  std::lock_guard<std::mutex> lock(calibration_mutex_);
  for (const auto& calibration : calibrations_) {  // made meanwhile by another thread
    if (calibration->GetURL() == url && calibration->GetContext() == context &&
        calibration->GetRunMin() <= run_number && run_number <= calibration->GetRunMax()) {
      return calibration.get();
    }
  }
  auto unable = [&](const std::string& reason) -> JCalibration* {
    jerr << " Unable to create a JCalibration object for run " << run << " (URL \"" << url
         << "\", context \"" << context << "\"): " << reason << endMsg;
    return nullptr;
  };
  if (url.empty()) return unable("MOTA_CALIB_URL is not set");
  std::unique_ptr<JCalibration> made;
  try {
    JCalibrationGenerator* chosen = nullptr;
    double best = 0;
    for (const auto& generator : calibration_generators_) {
      const double likelihood = generator->CheckOpenable(url, run_number, context);
      if (likelihood > best) {
        best = likelihood;
        chosen = generator.get();
      }
    }
    if (chosen) {
      made.reset(chosen->MakeJCalibration(url, run_number, context));
    } else if (StartsWith(url, "file://")) {
      made = std::make_unique<JCalibrationFile>(url, run_number, context);
    } else {
      return unable("no calibration generator can open the URL");
    }
  } catch (...) {
    // A context is asked for by name: refused, every table would silently be another one.
    if (context != "default") {
      throw JException("Unable to create a JCalibration object for run " + std::to_string(run) +
                       ": " + DescribeCurrentException());
    }
    return unable(DescribeCurrentException());
  }
  if (!made) return unable("the calibration generator made none");
  calibrations_.push_back(std::move(made));
  return calibrations_.back().get();
}

JGeometry* JApplication::GetJGeometry(unsigned run) {
  const std::string url = Environment("MOTA_GEOMETRY_URL");
  const std::string context = Environment("MOTA_GEOMETRY_CONTEXT", "default");
  const auto run_number = static_cast<int32_t>(run);
  std::lock_guard<std::mutex> lock(geometry_mutex_);
  for (const auto& geometry : geometries_) {
    if (geometry->GetURL() == url && geometry->GetContext() == context &&
        geometry->GetRunMin() <= run_number && run_number <= geometry->GetRunMax()) {
      return geometry.get();
    }
  }
  auto unable = [&](const std::string& reason) -> JGeometry* {
    jerr << " Unable to create a JGeometry object for run " << run << " (URL \"" << url
         << "\", context \"" << context << "\"): " << reason << endMsg;
    return nullptr;
  };
  if (url.empty()) return unable("MOTA_GEOMETRY_URL is not set");
  if (!StartsWith(url, "xmlfile://")) return unable("only xmlfile:// URLs are served");
  try {
    geometries_.push_back(std::make_unique<JGeometryXML>(url, run_number, context));
  } catch (...) {
    // A context is asked for by name: refused, every table would silently be another one.
    if (context != "default") {
      throw JException("Unable to create a JCalibration object for run " + std::to_string(run) +
                       ": " + DescribeCurrentException());
    }
    return unable(DescribeCurrentException());
  }
  return geometries_.back().get();
}

// ----------------------------------------------------------------------------
// Named locks

JRWLock* JApplication::FindLock(const std::string& name) const {
  std::shared_lock<std::shared_mutex> table(lock_table_mutex_);
  const auto found = named_locks_.find(name);
  return found == named_locks_.end() ? nullptr : found->second.get();
}

JRWLock* JApplication::FindOrCreateLock(const std::string& name) {
  if (JRWLock* lock = FindLock(name)) return lock;
  std::unique_lock<std::shared_mutex> table(lock_table_mutex_);
  auto& slot = named_locks_[name];
  if (!slot) slot = std::make_unique<JRWLock>();
  return slot.get();
}

void JApplication::ReadLock(const std::string& name) {
  JRWLock* lock = FindOrCreateLock(name);
  if (!lock->ReadLock()) {
    throw JException("Unable to find or create lock \"" + name + "\" for reading!");
  }
}

void JApplication::WriteLock(const std::string& name) {
  JRWLock* lock = FindOrCreateLock(name);
  if (!lock->WriteLock()) {
    throw JException("Unable to find or create lock \"" + name + "\" for writing!");
  }
}

void JApplication::Unlock(const std::string& name) {
  JRWLock* lock = FindLock(name);
  if (!lock || !lock->Unlock()) {
    throw JException("Unable to find lock \"" + name + "\" for unlocking!");
  }
}

void JApplication::RootWriteLock() {
  root_rw_lock->WriteLock();
}
void JApplication::RootReadLock() {
  root_rw_lock->ReadLock();
}
void JApplication::RootUnLock() {
  root_rw_lock->Unlock();
}

JLockGuard::JLockGuard(JApplication& app, std::string name, Mode mode)
    : app_(app), name_(std::move(name)) {
  if (mode == kRead) {
    app_.ReadLock(name_);
  } else {
    app_.WriteLock(name_);
  }
}

JLockGuard::~JLockGuard() {
  app_.Unlock(name_);
}

}  // namespace mota
