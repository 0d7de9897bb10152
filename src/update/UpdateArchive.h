#pragma once
// The downloaded archive and the installer in it: unpacking the zip into the program's download
// folder, finding the installer, and its MD5 digest.
//
// Unpacking drops the entries' folder names, so every file lands directly in the download folder.
// Every header is checked before anything is written, and the archive is refused as a whole when
// an entry names an absolute path or climbs with "..", is a link or a device, would land on the
// archive itself or on another entry of the same name, or when the entries or their sizes pass the
// limits. While writing, the bytes are counted again (a header may understate them): passing the
// limit stops the unpacking. Whatever stops it, the files written so far are removed. Folders are
// skipped. A file keeps its executable mode: the installer is the first file, in name order, that
// the archive marks executable.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TUnpackLimits {
  std::uint64_t MaxTotalBytes = std::uint64_t(1) << 30;  // all files together
  std::size_t MaxEntries = 1000;                         // entries of any kind
};

// One file an archive brought, as written.
struct TUnpackedFile {
  std::string Name;  // in the folder unpacked to
  std::string MD5;   // upper-case hexadecimal
  friend bool operator==(const TUnpackedFile&, const TUnpackedFile&) = default;
};

// The entry name stays inside the folder it is unpacked to: not absolute, no drive, no "..".
bool IsSafeEntryName(const std::string& Name);

inline constexpr const char* kUnpackCancelledText = "Cancelled";

// Unpacks ArchiveFile (a zip) into Folder; Files (when given) gets the files written, in name
// order. False with Error set when the archive cannot be read, is refused (see above) or a file
// cannot be written; nothing of it is left in Folder then.
// Cancel (when given) is watched between blocks: setting it from another thread stops the
// unpacking within one block, with Error "Cancelled".
bool ExtractArchive(const std::string& ArchiveFile, const std::string& Folder, std::string& Error,
                    const TUnpackLimits& Limits = {}, std::vector<TUnpackedFile>* Files = nullptr,
                    const std::atomic<bool>* Cancel = nullptr);

// Whether Folder holds exactly Files, each with its digest, and nothing else (no other file,
// folder or link). Why tells the first difference.
bool FolderHoldsExactly(const std::string& Folder, const std::vector<TUnpackedFile>& Files, std::string& Why);
// Files as one line of text and back (digest and name of each, "/" between files); nothing when
// the text is not such a line.
std::string FormatUnpackedFiles(const std::vector<TUnpackedFile>& Files);
std::optional<std::vector<TUnpackedFile>> ParseUnpackedFiles(const std::string& Text);

// Full path of the installer in Folder; empty when there is none.
std::string FindInstaller(const std::string& Folder);

// The MD5 digest of the file as 32 upper-case hexadecimal digits; empty when it cannot be read.
std::string FileMD5(const std::string& FileName);

// An MD5 text of "temp", or an empty one, means the digest is not compared.
bool IsSkippedDigest(const std::string& MD5Text);

// Deletes every file (not the folders) in Folder. False when one could not be deleted.
bool DeleteFilesIn(const std::string& Folder);
