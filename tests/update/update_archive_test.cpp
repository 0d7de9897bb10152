// Unpacking update archives: a sound archive, and a table of hostile ones that must be refused
// with a clear reason and leave nothing behind (climbing and absolute names, links, entries that
// would land on the archive or on each other, too many entries, more bytes than allowed, whether
// the headers admit it or not); the record of what an archive brought and the check that a folder
// still holds exactly that.

#include "UpdateFixture.h"
#include "update/UpdateArchive.h"

namespace updatetest {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

class UpdateArchive : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Folder = fs::path(Dir.path().toStdString()) / "Tool";
    fs::create_directories(Folder);
  }

  // The archive stored in the folder it is unpacked to, as the download does.
  std::string Store(const QByteArray& Zip) {
    const fs::path File = Folder / "TempFile.zip";
    std::ofstream(File, std::ios::binary).write(Zip.data(), Zip.size());
    return File.string();
  }

  // What the folder holds besides the archive.
  std::vector<std::string> Left() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Folder))
      if (Entry.path().filename() != "TempFile.zip") Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  QTemporaryDir Dir;
  fs::path Folder;
};

const std::string kInstaller = "#!/bin/sh\necho installing\n";

TEST_F(UpdateArchive, ASoundArchiveUnpacksWithoutFoldersAndRecordsWhatItBrought) {
  const std::string Archive = Store(MakeZip({{"readme.txt", "notes"}, {"bin/", "", 0755}, {"bin/setup.run", kInstaller, 0755}}));
  std::string Error;
  std::vector<TUnpackedFile> Files;
  ASSERT_TRUE(ExtractArchive(Archive, Folder.string(), Error, {}, &Files)) << Error;
  EXPECT_EQ(Left(), (std::vector<std::string>{"readme.txt", "setup.run"}));
  EXPECT_EQ(Files, (std::vector<TUnpackedFile>{{"readme.txt", Md5Of("notes")}, {"setup.run", Md5Of(kInstaller)}}));
  EXPECT_EQ(FindInstaller(Folder.string()), (Folder / "setup.run").string());

  // The record survives its text form, and the folder is checked against it.
  fs::remove(Archive);
  ASSERT_EQ(ParseUnpackedFiles(FormatUnpackedFiles(Files)), Files);
  std::string Why;
  EXPECT_TRUE(FolderHoldsExactly(Folder.string(), Files, Why)) << Why;
}

struct THostile {
  const char* Name;
  std::vector<TZipEntry> Entries;
  TUnpackLimits Limits;
  std::string Reason;  // the start of the error
};

// Every case is refused, says why, and leaves nothing in the folder but the archive.
TEST_F(UpdateArchive, HostileArchivesAreRefusedAndLeaveNothing) {
  TUnpackLimits Small;
  Small.MaxTotalBytes = kMiB;
  TUnpackLimits FewEntries;
  FewEntries.MaxEntries = 3;
  std::vector<TZipEntry> Many;
  for (int i = 0; i < 4; ++i) Many.push_back({"f" + std::to_string(i) + ".txt", "x"});
  const THostile Cases[] = {
      {"climbing path", {{"setup.run", kInstaller, 0755}, {"../../x", "x", 0755}}, {}, "Archive entry leaves the download folder"},
      {"absolute path", {{"/tmp/evil.run", "x", 0755}}, {}, "Archive entry leaves the download folder"},
      {"oversized entry", {{"setup.run", kInstaller, 0755}, {"big.bin", "", 0644, "", 2 * kMiB}}, Small,
       "The archive unpacks to more than 1 MiB"},
      {"entry named like the archive", {{"setup.run", kInstaller, 0755}, {"sub/TempFile.zip", "zip"}}, {},
       "Archive entry has the archive's own name"},
      {"link named like the installer", {{"setup.run", "", 0755, "/bin/sh"}}, {}, "Archive entry is not a plain file"},
      {"link beside the installer", {{"setup.run", kInstaller, 0755}, {"a/setup.run", "", 0755, "/bin/sh"}}, {},
       "Archive entry is not a plain file"},
      {"two entries with the same base name", {{"a/setup.run", kInstaller, 0755}, {"b/setup.run", "other", 0755}}, {},
       "Two archive entries unpack to the same file"},
      {"too many entries", Many, FewEntries, "The archive holds more than 3 entries"},
      {"2 GiB of zeros", {{"setup.run", kInstaller, 0755}, {"zeros.bin", "", 0644, "", 2 * kGiB}}, {},
       "The archive unpacks to more than 1 GiB"},
  };
  for (const THostile& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QByteArray Zip = MakeZip(Case.Entries);
    if (std::string(Case.Name) == "2 GiB of zeros") EXPECT_LT(Zip.size(), 4 * 1024 * 1024) << "small on the wire";
    const std::string Archive = Store(Zip);
    std::string Error;
    std::vector<TUnpackedFile> Files{{"stale", "x"}};
    EXPECT_FALSE(ExtractArchive(Archive, Folder.string(), Error, Case.Limits, &Files));
    EXPECT_EQ(Error.substr(0, Case.Reason.size()), Case.Reason) << Error;
    EXPECT_TRUE(Left().empty()) << Left().front();
    EXPECT_TRUE(Files.empty());
    EXPECT_EQ(ReadText(Archive).size(), static_cast<std::size_t>(Zip.size())) << "the archive itself is untouched";
  }
}

// A header may understate an entry: the bytes are counted again while they are written, and the
// limit stops the unpacking there, taking the files written so far with it.
TEST_F(UpdateArchive, AnEntryLargerThanItsHeaderSaysIsStoppedWhileWriting) {
  QByteArray Zip = MakeZip({{"first.txt", "written first"}, {"zeros.bin", "", 0644, "", 2 * kMiB}});
  // The second entry's local header and central directory record: its size becomes 1000.
  const char Declared[4] = {static_cast<char>(0xE8), 0x03, 0, 0};
  for (const auto& [Signature, SizeAt] : {std::pair{QByteArray("PK\x03\x04", 4), 22}, {QByteArray("PK\x01\x02", 4), 24}}) {
    const qsizetype Second = Zip.indexOf(Signature, Zip.indexOf(Signature) + 4);
    ASSERT_GT(Second, 0);
    Zip.replace(Second + SizeAt, 4, QByteArray(Declared, 4));
  }
  TUnpackLimits Limits;
  Limits.MaxTotalBytes = kMiB;
  const std::string Archive = Store(Zip);
  {  // the headers now admit 1000 bytes
    archive* Reader = archive_read_new();
    archive_read_support_format_zip(Reader);
    ASSERT_EQ(archive_read_open_filename(Reader, Archive.c_str(), 65536), ARCHIVE_OK);
    archive_entry* Entry = nullptr;
    la_int64_t Sizes = 0;
    while (archive_read_next_header(Reader, &Entry) == ARCHIVE_OK) Sizes += archive_entry_size(Entry);
    archive_read_free(Reader);
    EXPECT_EQ(Sizes, 13 + 1000);
  }
  std::string Error;
  EXPECT_FALSE(ExtractArchive(Archive, Folder.string(), Error, Limits));
  EXPECT_EQ(Error, "The archive unpacks to more than 1 MiB; unpacking stopped");
  EXPECT_TRUE(Left().empty()) << Left().front();
}

TEST_F(UpdateArchive, CancellingStopsTheUnpackingAndTakesItsFilesAway) {
  const std::string Archive = Store(MakeZip({{"setup.run", kInstaller, 0755}, {"zeros.bin", "", 0644, "", 64 * kMiB}}));
  std::atomic<bool> Cancel{true};
  std::string Error;
  EXPECT_FALSE(ExtractArchive(Archive, Folder.string(), Error, {}, nullptr, &Cancel));
  EXPECT_EQ(Error, kUnpackCancelledText);
  EXPECT_TRUE(Left().empty());
}

TEST_F(UpdateArchive, AFolderHoldingMoreOrOtherThanTheArchiveBroughtIsNoticed) {
  const std::string Archive = Store(MakeZip({{"setup.run", kInstaller, 0755}, {"lib.so", "library"}}));
  std::string Error;
  std::vector<TUnpackedFile> Files;
  ASSERT_TRUE(ExtractArchive(Archive, Folder.string(), Error, {}, &Files)) << Error;
  fs::remove(Archive);
  std::string Why;
  ASSERT_TRUE(FolderHoldsExactly(Folder.string(), Files, Why)) << Why;

  struct TCase {
    const char* Name;
    std::function<void()> Change, Undo;
    const char* WhyPart;
  } Cases[] = {
      {"a file added", [&] { WriteText(Folder / "evil.so", "x"); }, [&] { fs::remove(Folder / "evil.so"); }, "evil.so"},
      {"a file changed", [&] { WriteText(Folder / "lib.so", "other library"); },
       [&] { WriteText(Folder / "lib.so", "library"); }, "is not the file the update brought"},
      {"a file removed", [&] { fs::rename(Folder / "lib.so", Folder.parent_path() / "lib.so"); },
       [&] { fs::rename(Folder.parent_path() / "lib.so", Folder / "lib.so"); }, "is missing"},
      {"a folder added", [&] { fs::create_directory(Folder / "plugins"); }, [&] { fs::remove(Folder / "plugins"); },
       "plugins"},
      {"a link in place of a file", [&] {
         fs::rename(Folder / "lib.so", Folder.parent_path() / "lib.so");
         fs::create_symlink(Folder.parent_path() / "lib.so", Folder / "lib.so");
       },
       [&] {
         fs::remove(Folder / "lib.so");
         fs::rename(Folder.parent_path() / "lib.so", Folder / "lib.so");
       },
       "lib.so"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Change();
    EXPECT_FALSE(FolderHoldsExactly(Folder.string(), Files, Why));
    EXPECT_NE(Why.find(Case.WhyPart), std::string::npos) << Why;
    Case.Undo();
    EXPECT_TRUE(FolderHoldsExactly(Folder.string(), Files, Why)) << Why;
  }
  EXPECT_FALSE(ParseUnpackedFiles("short").has_value());
  EXPECT_FALSE(ParseUnpackedFiles(FormatUnpackedFiles(Files) + "/").has_value());
}

}  // namespace
}  // namespace updatetest
