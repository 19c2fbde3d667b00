// InBound.His: streaming reads, creation with a placeholder, appends.
#include "inbound.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// 642 records: just under 64 KiB per read.
constexpr size_t BlockRecords = 642;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The flush pushes the bytes out of the stdio buffer, so a write that the system refuses is
// reported here.
bool WriteRecordAt(std::FILE* file, long offset, const InboundHistoryRecord& record) {
  return std::fseek(file, offset, SEEK_SET) == 0 &&
         std::fwrite(&record, 1, sizeof record, file) == sizeof record &&
         std::fflush(file) == 0;
}

bool CreateWithPlaceholder(const std::string& path) {
  // "x" never truncates a file that another writer created meanwhile.
  File file(std::fopen(path.c_str(), "wbx"));
  if (!file) return false;
  InboundHistoryRecord placeholder;
  MakeInboundPlaceholder(placeholder);
  bool written = WriteRecordAt(file.get(), 0, placeholder);
  // The close stands first so that it runs even after a failed write; release() gives up
  // ownership, or the File destructor would close the stream a second time.
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

void MakeInboundPlaceholder(InboundHistoryRecord& record) {
  std::memset(&record, 0, sizeof record);
  record.Year = 1980;
  record.Month = 1;
  record.Day = 1;
}

InboundHistoryReader::~InboundHistoryReader() { Close(); }

bool InboundHistoryReader::Open(std::FILE* file) {
  Close();
  file_ = file;
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the block buffer is ours
  buffer_.resize(BlockRecords * InboundHistoryRecordSize);
  position_ = size_ = 0;
  atEnd_ = failed_ = false;
  return true;
}

void InboundHistoryReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// Moves the unread tail to the front and reads until the buffer is full or
// the file ends.
bool InboundHistoryReader::Fill() {
  // Once the end or an error has been met the file is not read again, which keeps the answers of
  // Next stable.
  if (!file_ || atEnd_) return false;
  size_t left = size_ - position_;
  std::memmove(buffer_.data(), buffer_.data() + position_, left);
  position_ = 0;
  size_ = left;
  while (size_ < buffer_.size()) {
    size_t got = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
    size_ += got;
    // A short read is no end yet: the loop asks again, and only a read of 0 bytes ends it, with
    // ferror telling a failure from the end of the file.
    if (got == 0) {
      if (std::ferror(file_)) failed_ = true;
      atEnd_ = true;
      break;
    }
  }
  return true;
}

InboundHistoryReader::Step InboundHistoryReader::Next(InboundHistoryRecord& record) {
  // The result of Fill is not needed, as the bytes held afterwards decide; whole records read
  // before a failure are still handed out.
  if (size_ - position_ < sizeof record) Fill();
  if (size_ - position_ >= sizeof record) {
    std::memcpy(&record, buffer_.data() + position_, sizeof record);
    position_ += sizeof record;
    return Step::Record;
  }
  // Fewer than 102 bytes are left here. A file of 250 bytes gives two records, then Fragment for
  // the 46 bytes over; one of 204 bytes gives End.
  if (!file_ || failed_ || size_ != position_) return Step::Fragment;
  return Step::End;
}

RecordRead ReadInboundHistory(std::FILE* file, std::vector<InboundHistoryRecord>& records) {
  records.clear();
  InboundHistoryReader reader;
  if (!reader.Open(file)) return RecordRead::CannotOpen;
  InboundHistoryRecord record;
  for (;;) {
    switch (reader.Next(record)) {
      case InboundHistoryReader::Step::Record: records.push_back(record); break;
      case InboundHistoryReader::Step::End: return RecordRead::Ok;
      case InboundHistoryReader::Step::Fragment: return RecordRead::Short;
    }
  }
}

InboundAppend AppendInboundHistory(const std::string& path, const InboundHistoryRecord& record) {
  InboundAppend result = InboundAppend::Appended;
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    // Another door may have created it a moment ago; then it is simply there.
    if (CreateWithPlaceholder(path)) result = InboundAppend::Created;
  }
  if (std::filesystem::is_directory(path, error)) return InboundAppend::Failed;
  // Mode r+ can write at a chosen offset, where append mode would write at the end whatever the
  // seek.
  File file(std::fopen(path.c_str(), "r+b"));
  if (!file) return InboundAppend::Failed;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return InboundAppend::Failed;
  long length = std::ftell(file.get());
  if (length < 0) return InboundAppend::Failed;
  // The integer division drops a fragment: 250 bytes give 2 * 102 = 204, so the 46 bytes over are
  // overwritten. A file just created has 102 bytes, so the record comes second.
  long offset = (length / static_cast<long>(sizeof record)) * static_cast<long>(sizeof record);
  if (!WriteRecordAt(file.get(), offset, record)) return InboundAppend::Failed;
  if (std::fclose(file.release()) != 0) return InboundAppend::Failed;
  return result;
}
