#include <MOTA/JApplication.h>
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mota {

JOutputFile::JOutputFile(std::string target)
    : target_(std::move(target)), path_(target_ + ".part-" + std::to_string(getpid())) {}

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
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(path_.c_str());
    throw JException("cannot put the finished file in the place of " + target_ + ": " + reason);
  }
  return true;
}

void JOutputFile::Discard() {
  finished_ = true;
  std::remove(path_.c_str());
}

}  // namespace mota
