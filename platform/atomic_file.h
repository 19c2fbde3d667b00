// Replacing a whole file so that nobody ever meets half of it: the new
// contents go to a new file in the same directory, reach the disk, and are
// renamed over the old file. A reader (a door starting that moment) finds
// the old or the new contents, whole; a failed or interrupted write leaves
// the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class FileWrite {
  Written,       // the file holds exactly the data
  CannotCreate,  // neither a new file nor the file itself could be opened; nothing changed
  Failed,        // a write, flush or rename failed; the old file is unchanged (see below)
};

// Writes data as the whole content of the file at path (a host path). A
// symbolic link is followed, so the file it names is replaced. A replaced
// file keeps its permission bits (and its owner where the process may set
// it); a new one gets 0666 less the umask. A file the process may not write
// is left alone (CannotCreate), even where its directory would let a new
// file take its name; so is a directory or device in the file's place.
//
// Where the directory cannot take a new file (no write permission, no free
// inode) but the file itself is writable, the file is overwritten in place
// and then cut to the data's length; only then can a failure leave a file
// that is neither the old nor the new contents.
FileWrite WriteWholeFile(const std::string& path, std::string_view data, std::string* error = nullptr);

struct WholeFile {
  std::string Path;
  std::string_view Data;
};

// Files that only make sense together (TEXT.DAT and LINE.DAT), each as
// WriteWholeFile writes it, but as one: every new file is written whole and
// reaches the disk beside its target before the first rename, and the
// renames follow one another with the ending signals held off, so a run
// ended by a signal it can catch leaves all the old files or all the new
// ones (only SIGKILL or a crash between two renames can part them). None is
// written in place: where a directory cannot take a new file, every file
// stays as it was (CannotCreate). replaced: how many were put in place
// (all of them when Written; some only when a rename failed half way).
FileWrite WriteWholeFiles(const std::vector<WholeFile>& files, std::string* error = nullptr,
                          size_t* replaced = nullptr);

// The same for contents written a block at a time (a report as it is made):
// Begin opens the new file beside the old one (false: nothing can be
// created, as CannotCreate above), Write adds to it, and Finish puts it in
// place only when every byte was written. A replacement abandoned or
// destroyed before Finish leaves no file of its own and the old file whole;
// where the file must be written in place (see above), its new contents are
// held in memory until Finish, so that holds there too.
class FileReplacement {
 public:
  // For a handler of a signal that ends the program: removes the new files
  // of the replacements under way, if any (async-signal-safe), so that a run
  // killed half way leaves the old files and nothing beside them.
  static void RemoveUnfinished();

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // mayWriteInPlace false: where no new file can be made beside the old
  // one, Begin fails (nothing changed) instead of writing over the old.
  bool Begin(const std::string& path, std::string* error = nullptr, bool mayWriteInPlace = true);
  // False once any write failed; the later ones are not tried.
  bool Write(std::string_view data, std::string* error = nullptr);
  // Complete, then PutInPlace.
  FileWrite Finish(std::string* error = nullptr);
  // Every byte on the disk and the file closed; for a file written in
  // place this is the write itself. False (and abandoned) on a failure.
  bool Complete(std::string* error = nullptr);
  // After Complete: the new file renamed over the old one.
  FileWrite PutInPlace(std::string* error = nullptr);
  void Abandon();

 private:
  bool Fail(std::string* error);

  int fd_ = -1;
  std::string target_, directory_;
  std::string temp_;  // empty when the file is written in place
  uint64_t written_ = 0;
  std::string inPlace_;  // the contents, when the file is written in place at Finish
  bool failed_ = false;
  bool completed_ = false;
};
