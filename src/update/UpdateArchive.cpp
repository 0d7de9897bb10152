#include "update/UpdateArchive.h"

#include <QCryptographicHash>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TArchiveCloser {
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

// Reads every header; false when one cannot be read or names an unsafe path.
bool CheckEntries(const std::string& ArchiveFile, std::string& Error) {
  TArchivePtr Archive = OpenZip(ArchiveFile, Error);
  if (!Archive) return false;
  archive_entry* Entry = nullptr;
  int Result;
  while ((Result = archive_read_next_header(Archive.get(), &Entry)) == ARCHIVE_OK || Result == ARCHIVE_WARN) {
    const std::string Name = EntryName(Entry);
    if (!IsSafeEntryName(Name)) {
      Error = "Archive entry leaves the download folder: \"" + Name + "\"";
      return false;
    }
    archive_read_data_skip(Archive.get());
  }
  if (Result != ARCHIVE_EOF) {
    Error = ReadError(Archive.get(), "Damaged archive");
    return false;
  }
  return true;
}

bool WriteEntry(archive* Archive, const fs::path& Target, bool Executable, std::string& Error) {
  std::error_code Code;
  // A name that already exists as a link or folder is not written through.
  if (fs::is_symlink(Target, Code) || fs::is_directory(Target, Code)) {
    Error = "Cannot replace " + Target.string();
    return false;
  }
  std::ofstream Out(Target, std::ios::binary | std::ios::trunc);
  if (!Out) {
    Error = "Cannot write " + Target.string();
    return false;
  }
  std::vector<char> Buffer(kBlockSize);
  for (;;) {
    const la_ssize_t Size = archive_read_data(Archive, Buffer.data(), Buffer.size());
    if (Size == 0) break;
    if (Size < 0) {
      Error = ReadError(Archive, "Cannot unpack " + Target.filename().string());
      return false;
    }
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
  const fs::perms Mode = Executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec
                                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read;
  fs::permissions(Target, Mode, fs::perm_options::replace, Code);
  return true;
}

}  // namespace

bool IsSafeEntryName(const std::string& Name) {
  if (Name.empty() || Name.find('\0') != std::string::npos) return false;
  if (Name.front() == '/' || Name.front() == '\\') return false;
  if (Name.size() >= 2 && Name[1] == ':') return false;  // a drive letter
  std::string::size_type Start = 0;
  while (Start <= Name.size()) {
    auto End = Name.find_first_of("/\\", Start);
    if (End == std::string::npos) End = Name.size();
    if (Name.compare(Start, End - Start, "..") == 0) return false;
    Start = End + 1;
  }
  return true;
}

bool ExtractArchive(const std::string& ArchiveFile, const std::string& Folder, std::string& Error) {
  if (!CheckEntries(ArchiveFile, Error)) return false;
  TArchivePtr Archive = OpenZip(ArchiveFile, Error);
  if (!Archive) return false;
  archive_entry* Entry = nullptr;
  int Result;
  while ((Result = archive_read_next_header(Archive.get(), &Entry)) == ARCHIVE_OK || Result == ARCHIVE_WARN) {
    const std::string Name = BaseName(EntryName(Entry));
    if (archive_entry_filetype(Entry) != AE_IFREG || Name.empty() || Name == "." || Name == "..") {
      archive_read_data_skip(Archive.get());
      continue;
    }
    const bool Executable = (archive_entry_perm(Entry) & 0111) != 0;
    if (!WriteEntry(Archive.get(), fs::path(Folder) / Name, Executable, Error)) return false;
  }
  if (Result != ARCHIVE_EOF) {
    Error = ReadError(Archive.get(), "Damaged archive");
    return false;
  }
  return true;
}

std::string FindInstaller(const std::string& Folder) {
  std::error_code Code;
  std::vector<fs::path> Candidates;
  for (fs::directory_iterator It(Folder, Code), End; !Code && It != End; It.increment(Code)) {
    std::error_code StatusCode;
    const fs::file_status Status = It->symlink_status(StatusCode);
    if (StatusCode || !fs::is_regular_file(Status)) continue;
    if ((Status.permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    Candidates.push_back(It->path());
  }
  if (Candidates.empty()) return {};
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
    if (!fs::remove(It->path(), EntryCode) || EntryCode) AllDeleted = false;
  }
  return AllDeleted && !Code;
}
