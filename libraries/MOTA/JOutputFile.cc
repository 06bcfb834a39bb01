#include <MOTA/JApplication.h>
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace mota {

namespace fs = std::filesystem;

JOutputFile::JOutputFile(std::string target) : target_(std::move(target)) {
  std::error_code error;
  const fs::file_status status = fs::status(target_, error);  // of what a link points to
  if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
    // A device, a pipe or a socket (/dev/null, /dev/stdout) is written as it is: nothing may
    // take its place.
    path_ = destination_ = target_;
    in_place_ = true;
    return;
  }
  // A link keeps pointing where it did: the file it points to is the one replaced.
  const fs::path resolved = fs::is_symlink(fs::symlink_status(target_, error))
                                ? fs::weakly_canonical(target_, error)
                                : fs::path(target_);
  destination_ = error ? target_ : resolved.string();
  path_ = destination_ + ".part-" + std::to_string(getpid());
}

JOutputFile::~JOutputFile() {
  if (!finished_) Discard();
}

bool JOutputFile::Finish() {
  if (finished_) return false;
  if (japp && !japp->RunHasResults()) {
    Discard();
    return false;
  }
  finished_ = true;
  if (in_place_) return true;
  if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(path_.c_str());
    throw JException("cannot put the finished file in the place of " + target_ + ": " + reason);
  }
  return true;
}

void JOutputFile::Discard() {
  finished_ = true;
  if (!in_place_) std::remove(path_.c_str());
}

}  // namespace mota
