// The real door against data files that are not what they should be: a FIFO
// in a file's place, a mailer's directory on a full disk, a file-size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "bulletin_system.h"
#include "small_disk.h"

namespace {

std::string HistoryOf(size_t records) {
  std::string image;
  for (size_t i = 0; i < records; ++i) image += std::string(102, static_cast<char>('a' + i % 26));
  return image;
}

// Every data file the door opens, a FIFO in its place: the door says what
// it says of a missing file and ends, instead of waiting for a writer; the
// line after the message says where and what is there.
TEST(DoorDataFiles, AFifoInAFilesPlaceIsNotFoundAndNeverWaitedFor) {
  struct Case {
    const char* file;  // under the system's directory, "node1/" or "mailer/"
    std::function<void(BulletinSystem&)> change;
    const char* message;
  };
  const Case kCases[] = {
      {"node1/EXITINFO.BBS", {}, "Error: ExitInfo.Bbs file not found!!!"},
      {"Heraldix.Cfg", {}, "Error: Heraldix.Cfg not found!!!"},
      {"BIRTH.DAT", [](BulletinSystem& s) { s.Config.BirthdayOn = 1; }, "Error: Birth.Dat not found!!!"},
      {"TEXT.DAT", [](BulletinSystem& s) { s.Config.QuoteOn = 1; }, "Error: Text.Dat not found!!!"},
      {"LINE.DAT", [](BulletinSystem& s) { s.Config.QuoteOn = 1; }, "Error: Line.Dat not found!!!"},
      {"News.Txt", [](BulletinSystem& s) { s.Config.NewsOn = 1; }, "Error: News.Txt file not found!!!"},
      {"mailer/LastCall.Fd", [](BulletinSystem& s) { s.Config.InboundOn = 1; }, "LastCall.Fd not found or locked"},
      {"mailer/InBound.His", [](BulletinSystem& s) { s.Config.InboundOn = 1; }, "InBound.His locked!!!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    QuietSystem system;
    if (c.change) c.change(system);
    system.Write();
    const std::string name = c.file;
    std::string path = system.SystemDir() + "/" + name;
    if (name.starts_with("node1/")) path = system.WorkDir() + "/" + name.substr(6);
    if (name.starts_with("mailer/")) path = system.MailerDir() + "/" + name.substr(7);
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    DoorRun door(system.Options());
    EXPECT_EQ(door.Wait(10000), 1) << "a door waiting on the FIFO ends only by the timeout";
    EXPECT_EQ(door.Messages(), std::string(c.message) + "\nHeraldix: " + path + ": a FIFO\n");
  }
}

// A greeting screen is shown only where it can be: a FIFO shows nothing,
// and the caller goes on to the prompt.
TEST(DoorDataFiles, AFifoForTheGreetingScreenShowsNothing) {
  BulletinSystem system;
  system.Config.QuoteOn = system.Config.NewsOn = system.Config.InboundOn = 0;
  system.Text.erase("txt/HxBirth.Ans");
  system.Write();
  const std::string fifo = system.WorkDir() + "/../drive_t/txt/HxBirth.Ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Pat Caller"));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

// The mailer's directory on a file system with no block left: InBound.His
// ends 16 bytes short of a page, so the entry is a short write. The file is
// cut back to its last whole record, the sysop is told, and the call goes on.
TEST(DoorDataFiles, AFullDiskLeavesInBoundHisWholeAndTheCallGoesOn) {
  QuietSystem system;
  system.Config.InboundOn = 1;
  SmallDisk disk(system.MailerDir());
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string history = HistoryOf(40);  // 4080 bytes
  system.Mailer["InBound.His"] = history;
  system.Write();
  disk.Fill();

  DoorRun door(system.Options());
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Messages(), "Error: Call not logged in InBound.His!!!\nHeraldix: " + system.MailerDir() +
                               "/InBound.His: No space left on device\n");
  EXPECT_EQ(system.ReadMailer("InBound.His"), history);
  // LastCall.Fd is written over its own blocks, which are there.
  EXPECT_EQ(system.ReadMailer("LastCall.Fd").substr(0, 11), "\x0aPat Caller");
}

// Under a file-size limit below both records, neither file changes, the
// door is not ended by the signal, and EXITINFO.BBS is still written back.
TEST(DoorDataFiles, AFileSizeLimitLeavesBothMailerFilesAsTheyWere) {
  QuietSystem system;
  system.Config.InboundOn = 1;
  const std::string history = HistoryOf(3);
  system.Mailer["InBound.His"] = history;
  system.Write();
  const std::string lastCall = system.ReadMailer("LastCall.Fd");

  auto door = WithFileSizeLimit(100, [&] { return std::make_unique<DoorRun>(system.Options()); });
  EXPECT_EQ(door->Wait(), 0);
  const std::string err = door->Stderr();
  EXPECT_NE(err.find("Error: Call not logged in LastCall.Fd!!!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Error: Call not logged in InBound.His!!!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("past the file-size limit (ulimit -f)"), std::string::npos) << err;
  EXPECT_EQ(system.ReadMailer("LastCall.Fd"), lastCall);
  EXPECT_EQ(system.ReadMailer("InBound.His"), history);
}

}  // namespace
