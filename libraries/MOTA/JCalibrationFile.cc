#include <MOTA/JCalibrationFile.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <MOTA/JCalibrationNamepath.h>
#include <MOTA/JCalibrationTableText.h>
#include <MOTA/JException.h>
#include <MOTA/JStreamLog.h>

namespace fs = std::filesystem;

namespace mota {
namespace {

constexpr const char* kScheme = "file://";
constexpr int32_t kFirstRun = std::numeric_limits<int32_t>::min();
constexpr int32_t kLastRun = std::numeric_limits<int32_t>::max();

[[noreturn]] void Fail(const std::string& message) {
  throw JException(message);
}

/// The tag of the reads without one, from the context.
std::string TagOfContext(const std::string& context) {
  auto tag = CalibrationTagOfContext(context);
  if (!tag) {
    Fail("Calibration context \"" + context +
         "\" is neither \"default\", a tag nor \"variation=<tag>\" (a tag holds letters, digits, "
         "'_', '-' and '.')");
  }
  return *tag;
}

/// One file of a table: the table valid for `first`..`last` (inclusive) under `tag`.
struct Variant {
  std::string file_name;
  std::string tag;
  int32_t first = kFirstRun;
  int32_t last = kLastRun;

  bool Holds(int32_t run) const { return first <= run && run <= last; }
  int64_t Width() const { return int64_t{last} - int64_t{first}; }
};

/// The files of one table in a folder, or the fault of a misnamed one.
struct TableFiles {
  std::vector<Variant> variants;
  std::string error;
};

bool ParseRunNumber(const std::string& text, int32_t& run) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long long value = std::stoll(text);
  if (value > kLastRun) return false;
  run = static_cast<int32_t>(value);
  return true;
}

/// Reads the qualifiers of a file name "NAME@tag=T@runs=A-B" into `variant`; false with `error`.
bool ParseQualifiers(const std::string& qualifiers, Variant& variant, std::string& error) {
  bool seen_tag = false;
  bool seen_runs = false;
  std::size_t begin = 0;
  while (begin <= qualifiers.size()) {
    std::size_t end = qualifiers.find('@', begin);
    if (end == std::string::npos) end = qualifiers.size();
    const std::string item = qualifiers.substr(begin, end - begin);
    begin = end + 1;
    if (item.compare(0, 4, "tag=") == 0 && !seen_tag) {
      seen_tag = true;
      variant.tag = item.substr(4);
      if (variant.tag == "default") variant.tag.clear();
      if (!variant.tag.empty() && !IsValidCalibrationTag(variant.tag)) {
        error = "tag \"" + variant.tag + "\" may hold only letters, digits, '_', '-' and '.'";
        return false;
      }
    } else if (item.compare(0, 5, "runs=") == 0 && !seen_runs) {
      seen_runs = true;
      const std::string range = item.substr(5);
      std::size_t dash = range.find('-');
      bool ok = true;
      if (dash == std::string::npos) {
        ok = ParseRunNumber(range, variant.first);
        variant.last = variant.first;
      } else {
        ok = ParseRunNumber(range.substr(0, dash), variant.first);
        std::string last = range.substr(dash + 1);
        if (ok && !last.empty()) ok = ParseRunNumber(last, variant.last);
      }
      if (!ok || variant.first > variant.last) {
        error = "run range \"" + range + "\" is not FIRST-LAST, FIRST- or RUN";
        return false;
      }
    } else {
      error = "\"@" + item + "\" is not one of @tag=TAG and @runs=FIRST-LAST (each once)";
      return false;
    }
  }
  return true;
}

std::string ReadWholeFile(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) Fail(file.string() + ": " + ec.message());
  if (size > kMaxCalibrationFileBytes) {
    throw JCalibrationFormatError(file.string() + ": larger than " +
                                  std::to_string(kMaxCalibrationFileBytes) + " bytes");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file.string() + ": cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Fail(file.string() + ": read error");
  return text.str();
}

}  // namespace

/// The directory, its parsed tables and its listings. Every member below the mutex is guarded
/// by it; tables are immutable once parsed and are handed out shared.
class JCalibrationFile::Impl {
 public:
  struct Served {
    std::shared_ptr<const JCalibrationTable> table;  // null: the read failed
    std::string file;
  };

  Impl(const std::string& url, int32_t run, const std::string& context)
      : run_(run), default_tag_(TagOfContext(context)) {
    if (url.compare(0, std::string(kScheme).size(), kScheme) != 0) {
      Fail("Calibration URL \"" + url + "\" does not begin with \"file://\"");
    }
    const std::string directory = url.substr(std::string(kScheme).size());
    if (directory.empty()) Fail("Calibration URL \"" + url + "\" names no directory");
    std::error_code ec;
    root_ = fs::canonical(directory, ec);
    if (ec || !fs::is_directory(root_)) {
      Fail("Calibration directory \"" + directory + "\" (from " + url + ") does not exist");
    }
    root_text_ = root_.string();
    if (!default_tag_.empty() && !HoldsTag(default_tag_)) {
      Fail("Calibration context \"" + context + "\" asks for the tag \"" + default_tag_ +
           "\", which no table of " + root_text_ +
           " has (a mistyped tag would run on the "
           "untagged tables)");
    }
  }

  const std::string& Root() const { return root_text_; }

  /// The table that `namepath` names for its run and tag. A missing table fails silently (the
  /// caller says what it could not load); any other fault is reported here, at every read.
  /// Which file serves a table for a run and tag is found once and kept.
  Served Read(const std::string& namepath) {
    std::string error;
    auto name = JCalibrationNamepath::Parse(namepath, error);
    if (!name) {
      Report("Calibration name path \"" + namepath + "\" refused: " + error);
      return {};
    }
    const int32_t run = name->run.value_or(run_);
    const std::string tag = name->tag.value_or(default_tag_);
    const std::string key = name->Path() + '\n' + std::to_string(run) + '\n' + tag;
    Resolved resolved;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = resolved_.find(key);
      if (found == resolved_.end()) found = resolved_.emplace(key, Resolve(*name, run, tag)).first;
      resolved = found->second;
    }
    if (!resolved.problem.empty()) {
      Report("Calibration table " + namepath + resolved.problem);
      return {};
    }
    return {resolved.table, resolved.file};
  }

  void ListNamepaths(std::vector<std::string>& namepaths) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string leaf = it->path().filename().string();
      if (!leaf.empty() && leaf[0] == '.') {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec)) continue;
      fs::path real_file = fs::canonical(it->path(), ec);
      if (ec || !IsWithinFolder(root_, real_file)) continue;  // not served, so not listed
      fs::path relative = it->path().lexically_relative(root_);
      std::string name = relative.generic_string();
      std::size_t at = name.find('@', name.rfind('/') == std::string::npos ? 0 : name.rfind('/'));
      names.insert(name.substr(0, at));
    }
    namepaths.assign(names.begin(), names.end());
  }

 private:
  /// A table file read once: its table, or the problem, told after the name path.
  struct Parsed {
    std::shared_ptr<const JCalibrationTable> table;
    std::string problem;
  };

  /// What a read of one table for one run and tag gives: a table, nothing (no such table), or a
  /// problem, told after the name path.
  struct Resolved {
    std::shared_ptr<const JCalibrationTable> table;
    std::string file;
    std::string problem;
  };

  static void Report(const std::string& message) { jerr << message << std::endl; }

  /// Whether a file of the directory serves a table under `tag`.
  bool HoldsTag(const std::string& tag) const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string leaf = it->path().filename().string();
      const std::size_t at = leaf.find('@');
      if (leaf.empty() || leaf[0] == '.' || at == std::string::npos) continue;
      Variant variant;
      std::string error;
      if (ParseQualifiers(leaf.substr(at + 1), variant, error) && variant.tag == tag) return true;
    }
    return false;
  }

  /// Finds and parses the file of a table. Called with the mutex held.
  Resolved Resolve(const JCalibrationNamepath& name, int32_t run, const std::string& tag) {
    Resolved resolved;
    fs::path folder = root_;
    for (std::size_t i = 0; i + 1 < name.components.size(); ++i)
      folder /= name.components[i];
    std::error_code ec;
    fs::path real_folder = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real_folder)) return resolved;  // no such table
    if (!IsWithinFolder(root_, real_folder)) {
      resolved.problem = " refused: folder " + folder.string() +
                         " leads outside the calibration directory " + root_text_;
      return resolved;
    }
    const TableFiles& files = FilesOf(real_folder, name.components.back());
    if (!files.error.empty()) {
      resolved.problem = ": " + files.error;
      return resolved;
    }
    std::string ambiguity;
    const Variant* chosen = nullptr;
    if (!tag.empty()) chosen = Choose(files, tag, run, ambiguity);
    if (!chosen && ambiguity.empty()) chosen = Choose(files, "", run, ambiguity);
    if (!ambiguity.empty()) {
      resolved.problem = ": " + ambiguity;
      return resolved;
    }
    if (!chosen) return resolved;  // no such table for this run

    const fs::path file = real_folder / chosen->file_name;
    fs::path real_file = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real_file)) return resolved;  // a dangling link: no table
    if (!IsWithinFolder(root_, real_file)) {
      resolved.problem =
          " refused: " + file.string() + " leads outside the calibration directory " + root_text_;
      return resolved;
    }
    resolved.file = file.string();
    auto cached = tables_.find(real_file.string());
    if (cached == tables_.end()) {
      Parsed parsed;
      try {
        parsed.table = std::make_shared<const JCalibrationTable>(
            ParseCalibrationTableText(ReadWholeFile(real_file), file.string()));
      } catch (const JCalibrationFormatError& e) {
        parsed.problem = std::string(" is malformed: ") + e.what();
      } catch (const std::exception& e) {
        parsed.problem = std::string(" cannot be read: ") + e.what();
      }
      cached = tables_.emplace(real_file.string(), std::move(parsed)).first;
    }
    if (!cached->second.problem.empty()) {
      resolved.problem = cached->second.problem;
    } else {
      resolved.table = cached->second.table;
    }
    return resolved;
  }

  /// The files of table `leaf` in `folder` (canonical), listed once per folder.
  const TableFiles& FilesOf(const fs::path& folder, const std::string& leaf) {
    auto listed = listings_.find(folder.string());
    if (listed == listings_.end()) {
      std::map<std::string, TableFiles> tables;
      std::error_code ec;
      for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
           it.increment(ec)) {
        const std::string file_name = it->path().filename().string();
        if (file_name.empty() || file_name[0] == '.') continue;
        std::size_t at = file_name.find('@');
        TableFiles& files = tables[file_name.substr(0, at)];
        Variant variant;
        variant.file_name = file_name;
        std::string error;
        if (at != std::string::npos && !ParseQualifiers(file_name.substr(at + 1), variant, error)) {
          if (files.error.empty()) files.error = "file " + it->path().string() + ": " + error;
          continue;
        }
        files.variants.push_back(variant);
      }
      listed = listings_.emplace(folder.string(), std::move(tables)).first;
    }
    static const TableFiles kNone;
    auto found = listed->second.find(leaf);
    return found == listed->second.end() ? kNone : found->second;
  }

  /// The narrowest run range under `tag` that holds `run`; null when none does. Two of the same
  /// width are a fault of the directory, reported through `error`.
  static const Variant* Choose(const TableFiles& files, const std::string& tag, int32_t run,
                               std::string& error) {
    const Variant* best = nullptr;
    for (const auto& variant : files.variants) {
      if (variant.tag != tag || !variant.Holds(run)) continue;
      if (!best || variant.Width() < best->Width()) {
        best = &variant;
      } else if (variant.Width() == best->Width()) {
        std::string first = std::min(best->file_name, variant.file_name);
        std::string second = std::max(best->file_name, variant.file_name);
        error = "files " + first + " and " + second + " both hold run " + std::to_string(run) +
                " over ranges of the same width";
        return nullptr;
      }
    }
    return best;
  }

  fs::path root_;
  std::string root_text_;
  const int32_t run_;
  const std::string default_tag_;
  std::mutex mutex_;
  std::map<std::string, std::map<std::string, TableFiles>> listings_;
  std::map<std::string, Parsed> tables_;
  std::map<std::string, Resolved> resolved_;
};

// ---------------------------------------------------------------------------------------------

JCalibrationFile::JCalibrationFile(std::string url, int32_t run, std::string context)
    : JCalibration(url, run, context), impl_(std::make_unique<Impl>(url, run, context)) {}

JCalibrationFile::~JCalibrationFile() = default;

const std::string& JCalibrationFile::GetDirectory() const {
  return impl_->Root();
}

std::shared_ptr<const JCalibrationTable> JCalibrationFile::Serve(const std::string& namepath,
                                                                 std::string& file) {
  RecordAccess(namepath);
  auto served = impl_->Read(namepath);
  file = served.file;
  return served.table;
}

bool JCalibrationFile::GetCalibTable(std::string namepath, JCalibrationTable& table,
                                     uint64_t /*event_number*/) {
  table = JCalibrationTable{};
  std::string file;
  auto served = Serve(namepath, file);
  if (!served) return true;
  table = *served;
  return false;
}

bool JCalibrationFile::GetCalib(std::string namepath, std::map<std::string, std::string>& svals,
                                uint64_t /*event_number*/) {
  svals.clear();
  std::string file;
  auto table = Serve(namepath, file);
  if (!table) return true;
  if (table->rows.size() != 1) {
    jerr << "Calibration table " << namepath << " (" << file
         << "): a key/value read needs a table of one row; it has " << table->rows.size()
         << std::endl;
    return true;
  }
  for (std::size_t c = 0; c < table->columns.size(); ++c) {
    svals[table->columns[c]] = table->rows[0][c];
  }
  return false;
}

bool JCalibrationFile::GetCalib(std::string namepath, std::vector<std::string>& svals,
                                uint64_t /*event_number*/) {
  svals.clear();
  std::string file;
  auto table = Serve(namepath, file);
  if (!table) return true;
  for (const auto& row : table->rows)
    svals.insert(svals.end(), row.begin(), row.end());
  return false;
}

bool JCalibrationFile::GetCalib(std::string namepath,
                                std::vector<std::map<std::string, std::string>>& svals,
                                uint64_t /*event_number*/) {
  svals.clear();
  std::string file;
  auto table = Serve(namepath, file);
  if (!table) return true;
  for (const auto& row : table->rows) {
    std::map<std::string, std::string> keyed;
    for (std::size_t c = 0; c < table->columns.size(); ++c)
      keyed[table->columns[c]] = row[c];
    svals.push_back(std::move(keyed));
  }
  return false;
}

bool JCalibrationFile::GetCalib(std::string namepath, std::vector<std::vector<std::string>>& svals,
                                uint64_t /*event_number*/) {
  svals.clear();
  std::string file;
  auto table = Serve(namepath, file);
  if (!table) return true;
  svals = table->rows;
  return false;
}

void JCalibrationFile::GetListOfNamepaths(std::vector<std::string>& namepaths) {
  impl_->ListNamepaths(namepaths);
}

// ---------------------------------------------------------------------------------------------

double JCalibrationGeneratorFile::CheckOpenable(std::string url, int32_t /*run*/,
                                                std::string /*context*/) {
  const std::string scheme = kScheme;
  if (url.compare(0, scheme.size(), scheme) != 0) return 0.0;
  std::error_code ec;
  return fs::is_directory(url.substr(scheme.size()), ec) ? 1.0 : 0.0;
}

JCalibration* JCalibrationGeneratorFile::MakeJCalibration(std::string url, int32_t run,
                                                          std::string context) {
  return new JCalibrationFile(url, run, context);
}

}  // namespace mota
