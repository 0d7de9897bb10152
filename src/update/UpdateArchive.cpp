/*
 * Unpacks a downloaded zip into a flat folder in two passes, because libarchive reads the archive
 * as a stream that cannot be rewound. CheckEntries reads every header and may refuse the whole
 * archive before anything is written; ExtractArchive then opens it again and writes each regular
 * file under its base name. WriteEntry counts the real bytes against the same total limit and
 * hashes each file as it writes it. The resulting list of names and digests can be stored as one
 * line of text, read back, and compared with the folder by FolderHoldsExactly. FindInstaller and
 * FileMD5 then work on the folder.
 */
#include "update/UpdateArchive.h"

#include <QCryptographicHash>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TArchiveCloser {
  // Lets the unique_ptr free the libarchive reader on every return path, the early failures
  // included.
  void operator()(archive* a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveCloser>;

constexpr std::size_t kBlockSize = 64 * 1024;

TArchivePtr OpenZip(const std::string& ArchiveFile, std::string& Error) {
  TArchivePtr Archive(archive_read_new());
  if (!Archive) {
    Error = "Out of memory";
    return nullptr;
  }
  // Only the zip format with no outer compression filter is accepted, so any other archive type
  // fails at open.
  archive_read_support_format_zip(Archive.get());
  archive_read_support_filter_none(Archive.get());
  if (archive_read_open_filename(Archive.get(), ArchiveFile.c_str(), kBlockSize) != ARCHIVE_OK) {
    const char* Text = archive_error_string(Archive.get());
    Error = "Cannot open archive " + ArchiveFile + (Text ? std::string(": ") + Text : std::string());
    return nullptr;
  }
  return Archive;
}

std::string EntryName(archive_entry* Entry) {
  // Prefers the UTF-8 form of the name and falls back to the raw one. An entry with neither gets
  // an empty name, which the later checks reject or skip.
  if (const char* Name = archive_entry_pathname_utf8(Entry)) return Name;
  if (const char* Name = archive_entry_pathname(Entry)) return Name;
  return {};
}

// The last piece of the name, with either separator.
std::string BaseName(const std::string& Name) {
  const auto Slash = Name.find_last_of("/\\");
  return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

std::string ReadError(archive* Archive, const std::string& What) {
  const char* Text = archive_error_string(Archive);
  return What + (Text ? std::string(": ") + Text : std::string());
}

std::string SizeText(std::uint64_t Bytes) {
  // Uses the larger unit only for exact multiples: the default limit of 1 << 30 reads as "1 GiB",
  // 1536 MiB stays in MiB, and anything else is given in bytes.
  if (Bytes >= (std::uint64_t(1) << 30) && Bytes % (std::uint64_t(1) << 30) == 0)
    return std::to_string(Bytes >> 30) + " GiB";
  if (Bytes >= (std::uint64_t(1) << 20) && Bytes % (std::uint64_t(1) << 20) == 0)
    return std::to_string(Bytes >> 20) + " MiB";
  return std::to_string(Bytes) + " bytes";
}

std::string TooLargeText(const TUnpackLimits& Limits) {
  return "The archive unpacks to more than " + SizeText(Limits.MaxTotalBytes) + "; unpacking stopped";
}

// Reads every header; false when one cannot be read or the archive is refused (see the header).
bool CheckEntries(const std::string& ArchiveFile, const TUnpackLimits& Limits, std::string& Error) {
  TArchivePtr Archive = OpenZip(ArchiveFile, Error);
  if (!Archive) return false;
  const std::string ArchiveName = fs::path(ArchiveFile).filename().string();
  std::set<std::string> Names;
  std::uint64_t Declared = 0;
  std::size_t Entries = 0;
  archive_entry* Entry = nullptr;
  int Result;
  // ARCHIVE_WARN still yields a usable header, so it is treated like ARCHIVE_OK. Any other result
  // leaves the loop and is then checked against ARCHIVE_EOF.
  while ((Result = archive_read_next_header(Archive.get(), &Entry)) == ARCHIVE_OK || Result == ARCHIVE_WARN) {
    const std::string Name = EntryName(Entry);
    // Counts every entry, folders included, before any other test, so an archive of MaxEntries + 1
    // entries is refused even when all of them are folders.
    if (++Entries > Limits.MaxEntries) {
      Error = "The archive holds more than " + std::to_string(Limits.MaxEntries) + " entries";
      return false;
    }
    if (!IsSafeEntryName(Name)) {
      Error = "Archive entry leaves the download folder: \"" + Name + "\"";
      return false;
    }
    const auto Type = archive_entry_filetype(Entry);
    // Folders are allowed but never created, because unpacking drops folder names.
    if (Type == AE_IFDIR) {
      archive_read_data_skip(Archive.get());
      continue;
    }
    if (Type != AE_IFREG) {
      Error = "Archive entry is not a plain file: \"" + Name + "\"";
      return false;
    }
    const std::string Base = BaseName(Name);
    if (Base.empty() || Base == "." || Base == "..") {
      Error = "Archive entry without a file name: \"" + Name + "\"";
      return false;
    }
    // When the archive is unpacked into its own folder, such an entry would overwrite the archive
    // while it is being read.
    if (Base == ArchiveName) {
      Error = "Archive entry has the archive's own name: \"" + Name + "\"";
      return false;
    }
    // Compares base names because folders are dropped: "a/setup" and "b/setup" both become
    // "setup", so the second one is refused.
    if (!Names.insert(Base).second) {
      Error = "Two archive entries unpack to the same file: \"" + Base + "\"";
      return false;
    }
    // Only declared sizes are added up here. An entry without a size passes this check and is
    // caught by the byte count during writing.
    if (archive_entry_size_is_set(Entry)) {
      const la_int64_t Size = archive_entry_size(Entry);
      Declared += Size > 0 ? static_cast<std::uint64_t>(Size) : 0;
      if (Declared > Limits.MaxTotalBytes) {
        Error = TooLargeText(Limits);
        return false;
      }
    }
    archive_read_data_skip(Archive.get());
  }
  if (Result != ARCHIVE_EOF) {
    Error = ReadError(Archive.get(), "Damaged archive");
    return false;
  }
  return true;
}

// Writes the entry's data to Target, adding its bytes to Total; stops when Total passes the limit.
struct TUnpackRun {
  // Limits and Cancel are borrowed from the caller. Total runs across all entries of one archive,
  // not per file.
  const TUnpackLimits& Limits;
  const std::atomic<bool>* Cancel;
  std::uint64_t Total = 0;
};

bool WriteEntry(archive* Archive, const fs::path& Target, bool Executable, TUnpackRun& Run, std::string& MD5,
                std::string& Error) {
  std::error_code Code;
  // A name that already exists as a link or folder is not written through.
  if (fs::is_symlink(Target, Code) || fs::is_directory(Target, Code)) {
    Error = "Cannot replace " + Target.string();
    return false;
  }
  // Truncates an existing regular file of the same name, so a new download replaces an old one.
  std::ofstream Out(Target, std::ios::binary | std::ios::trunc);
  if (!Out) {
    Error = "Cannot write " + Target.string();
    return false;
  }
  QCryptographicHash Hash(QCryptographicHash::Md5);
  std::vector<char> Buffer(kBlockSize);
  for (;;) {
    // Checked before each block is read, so cancelling stops the unpacking at most one 64 KiB
    // block later.
    if (Run.Cancel && *Run.Cancel) {
      Error = kUnpackCancelledText;
      return false;
    }
    const la_ssize_t Size = archive_read_data(Archive, Buffer.data(), Buffer.size());
    if (Size == 0) break;
    if (Size < 0) {
      Error = ReadError(Archive, "Cannot unpack " + Target.filename().string());
      return false;
    }
    Run.Total += static_cast<std::uint64_t>(Size);
    // The limit is tested before the block is written, so the file never holds the block that
    // passed the limit; Fail removes the file in any case.
    if (Run.Total > Run.Limits.MaxTotalBytes) {
      Error = TooLargeText(Run.Limits);
      return false;
    }
    Hash.addData(QByteArrayView(Buffer.data(), static_cast<qsizetype>(Size)));
    Out.write(Buffer.data(), Size);
    if (!Out) {
      Error = "Cannot write " + Target.string();
      return false;
    }
  }
  Out.close();
  if (!Out) {
    Error = "Cannot write " + Target.string();
    return false;
  }
  // An executable entry gets rwxr-xr-x and any other entry gets rw-r--r--. A failure to set the
  // mode is ignored, and the file keeps the mode it was created with.
  const fs::perms Mode = Executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec
                                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read;
  fs::permissions(Target, Mode, fs::perm_options::replace, Code);
  // Upper-case hex, the same form FileMD5 returns, so FolderHoldsExactly can compare the two
  // strings directly.
  MD5 = Hash.result().toHex().toUpper().toStdString();
  return true;
}

}  // namespace

bool IsSafeEntryName(const std::string& Name) {
  if (Name.empty() || Name.find('\0') != std::string::npos) return false;
  if (Name.front() == '/' || Name.front() == '\\') return false;
  // Rejects names such as "C:setup" or "C:\x" on every platform.
  if (Name.size() >= 2 && Name[1] == ':') return false;  // a drive letter
  std::string::size_type Start = 0;
  // Splits on both separators. The "<=" lets a trailing separator give one last empty piece, and
  // the loop ends once Start passes the end. Only a piece that is exactly ".." is refused:
  // "a/../b" fails, while "a..b" passes.
  while (Start <= Name.size()) {
    auto End = Name.find_first_of("/\\", Start);
    if (End == std::string::npos) End = Name.size();
    if (Name.compare(Start, End - Start, "..") == 0) return false;
    Start = End + 1;
  }
  return true;
}

bool ExtractArchive(const std::string& ArchiveFile, const std::string& Folder, std::string& Error,
                    const TUnpackLimits& Limits, std::vector<TUnpackedFile>* Files, const std::atomic<bool>* Cancel) {
  if (Files) Files->clear();
  if (!CheckEntries(ArchiveFile, Limits, Error)) return false;
  TArchivePtr Archive = OpenZip(ArchiveFile, Error);
  if (!Archive) return false;
  std::vector<TUnpackedFile> Written;
  // Whatever stops the unpacking takes what it wrote with it.
  const auto Fail = [&] {
    std::error_code Code;
    for (const TUnpackedFile& File : Written) fs::remove(fs::path(Folder) / File.Name, Code);
    return false;
  };
  TUnpackRun Run{Limits, Cancel};
  archive_entry* Entry = nullptr;
  int Result;
  while ((Result = archive_read_next_header(Archive.get(), &Entry)) == ARCHIVE_OK || Result == ARCHIVE_WARN) {
    const std::string Name = BaseName(EntryName(Entry));
    // Applies the same base-name rules as CheckEntries. Anything skipped here is a folder or was
    // already refused there.
    if (archive_entry_filetype(Entry) != AE_IFREG || Name.empty() || Name == "." || Name == "..") {
      archive_read_data_skip(Archive.get());
      continue;
    }
    const bool Executable = (archive_entry_perm(Entry) & 0111) != 0;
    // The name is recorded before writing, so a file left half written by a failure is still
    // removed by Fail.
    Written.push_back({Name, {}});
    if (!WriteEntry(Archive.get(), fs::path(Folder) / Name, Executable, Run, Written.back().MD5, Error)) return Fail();
  }
  if (Result != ARCHIVE_EOF) {
    Error = ReadError(Archive.get(), "Damaged archive");
    return Fail();
  }
  if (Files) {
    std::sort(Written.begin(), Written.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
    *Files = std::move(Written);
  }
  return true;
}

bool FolderHoldsExactly(const std::string& Folder, const std::vector<TUnpackedFile>& Files, std::string& Why) {
  std::error_code Code;
  std::set<std::string> Seen;
  // Stops at the first read error, which is reported after the loop. Because of symlink_status, a
  // link is judged as a link, not by what it points to.
  for (fs::directory_iterator It(Folder, Code), End; !Code && It != End; It.increment(Code)) {
    const std::string Name = It->path().filename().string();
    const auto Expected =
        std::find_if(Files.begin(), Files.end(), [&](const TUnpackedFile& File) { return File.Name == Name; });
    std::error_code StatusCode;
    if (Expected == Files.end() || !fs::is_regular_file(It->symlink_status(StatusCode))) {
      Why = "The folder " + Folder + " holds \"" + Name + "\", which the update did not bring";
      return false;
    }
    // A file that cannot be read gives an empty digest, which matches no recorded digest.
    if (FileMD5(It->path().string()) != Expected->MD5) {
      Why = "\"" + Name + "\" in " + Folder + " is not the file the update brought";
      return false;
    }
    Seen.insert(Name);
  }
  if (Code) {
    Why = "Cannot read the folder " + Folder + ": " + Code.message();
    return false;
  }
  // Every listed file must have been seen. A name listed twice in Files needs only one file on
  // disk.
  for (const TUnpackedFile& File : Files)
    if (!Seen.count(File.Name)) {
      Why = "\"" + File.Name + "\" is missing from " + Folder;
      return false;
    }
  return true;
}

std::string FormatUnpackedFiles(const std::vector<TUnpackedFile>& Files) {
  std::string Text;
  for (const TUnpackedFile& File : Files) {
    if (!Text.empty()) Text += '/';
    // The digest and the name run together with no separator: 32 digest digits, then "setup", then
    // "/" and the next file. Names are base names, so none of them contains "/".
    Text += File.MD5 + File.Name;
  }
  return Text;
}

std::optional<std::vector<TUnpackedFile>> ParseUnpackedFiles(const std::string& Text) {
  constexpr std::size_t kDigestLength = 32;
  std::vector<TUnpackedFile> Files;
  // An empty text is a valid empty list, matching what FormatUnpackedFiles gives for no files.
  if (Text.empty()) return Files;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find('/', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Item = Text.substr(Start, End - Start);
    // Each item must be longer than a digest, so every name has at least one character. A trailing
    // "/" gives an empty item, and the whole text is rejected.
    if (Item.size() <= kDigestLength) return std::nullopt;
    Files.push_back({Item.substr(kDigestLength), Item.substr(0, kDigestLength)});
    Start = End + 1;
  }
  return Files;
}

std::string FindInstaller(const std::string& Folder) {
  std::error_code Code;
  std::vector<fs::path> Candidates;
  for (fs::directory_iterator It(Folder, Code), End; !Code && It != End; It.increment(Code)) {
    std::error_code StatusCode;
    const fs::file_status Status = It->symlink_status(StatusCode);
    if (StatusCode || !fs::is_regular_file(Status)) continue;
    // The installer is chosen by the owner-execute bit on disk, which WriteEntry set from the
    // archive's mode.
    if ((Status.permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    Candidates.push_back(It->path());
  }
  if (Candidates.empty()) return {};
  // Among several executables, the one whose file name sorts first in byte order wins, so the
  // choice does not depend on directory order.
  return std::min_element(Candidates.begin(), Candidates.end(), [](const fs::path& A, const fs::path& B) {
           return A.filename().string() < B.filename().string();
         })->string();
}

std::string FileMD5(const std::string& FileName) {
  QFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash Hash(QCryptographicHash::Md5);
  if (!Hash.addData(&File)) return {};
  return Hash.result().toHex().toUpper().toStdString();
}

bool IsSkippedDigest(const std::string& MD5Text) { return MD5Text.empty() || MD5Text == "temp"; }

bool DeleteFilesIn(const std::string& Folder) {
  std::error_code Code;
  bool AllDeleted = true;
  for (fs::directory_iterator It(Folder, Code), End; !Code && It != End; It.increment(Code)) {
    std::error_code EntryCode;
    if (fs::is_directory(It->symlink_status(EntryCode))) continue;
    // A file that vanished between listing and removal makes remove return false and counts as not
    // deleted.
    if (!fs::remove(It->path(), EntryCode) || EntryCode) AllDeleted = false;
  }
  return AllDeleted && !Code;
}
