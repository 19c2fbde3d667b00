// DOS-style paths on Linux. Only ASCII letters fold for the case-insensitive
// match; other CP437 bytes must match exactly.
#include "dos_path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error)) && !error;
}

// The entry of directory whose name matches name but for case; when several
// do (NEWS.TXT beside News.Txt), the first in byte order, so the choice is
// the same on every run. Empty when none does.
std::string MatchInDirectory(const std::string& directory, std::string_view name) {
  std::error_code error;
  fs::directory_iterator it(directory.empty() ? "." : directory, error);
  if (error) return {};
  std::string best;
  for (const fs::directory_entry& entry : it) {
    std::string candidate = entry.path().filename().string();
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

// "X:" at the start becomes $HX_DRIVE_X when that is set; "\" becomes "/".
std::string MapDriveAndSeparators(std::string_view path) {
  std::string mapped;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const std::string variable = std::string("HX_DRIVE_") + Fold(path[0]);
    if (const char* root = std::getenv(variable.c_str()); root && *root) {
      mapped = root;
      path.remove_prefix(2);
      if (!path.empty() && path[0] != '\\' && path[0] != '/') mapped += '/';  // "C:FILE"
    }
  }
  mapped += path;
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  return mapped;
}

}  // namespace

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  path += name;
  return path;
}

std::string ResolvePath(std::string_view dosPath) {
  const std::string path = MapDriveAndSeparators(dosPath);
  if (path.empty() || Exists(path)) return path;

  std::vector<std::string> components;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.emplace_back(path, start, end - start);
    start = end + 1;
  }
  const bool absolute = path.front() == '/';
  const bool trailingSeparator = path.back() == '/';

  std::string resolved = absolute ? "/" : "";
  bool searching = true;  // no use looking inside a directory that is not there
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    std::string next = resolved + name;
    if (searching && !Exists(next) && name != "." && name != "..") {
      std::string match = MatchInDirectory(resolved, name);
      if (match.empty()) searching = false;
      else next = resolved + match;
    }
    resolved = next;
    if (i + 1 < components.size() || trailingSeparator) resolved += '/';
  }
  return resolved;
}
