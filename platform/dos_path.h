// DOS-style paths on Linux: "\" is a separator, a drive letter X: maps to
// the directory in HX_DRIVE_X, and a name that does not exist as written is
// matched case-insensitively, one component at a time.
#pragma once

#include <string>
#include <string_view>

// Joins a directory from the environment and a file name with one separator.
std::string JoinPath(std::string_view directory, std::string_view name);

// The host path for a DOS-style or POSIX path; an existing path is returned
// as written, a missing component is matched case-insensitively, and a path
// that matches nothing is returned with its separators mapped.
std::string ResolvePath(std::string_view path);
