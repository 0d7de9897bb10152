#pragma once
// The downloaded archive and the installer in it: unpacking the zip into the program's download
// folder, finding the installer, and its MD5 digest.
//
// Unpacking drops the entries' folder names, so every file lands directly in the download folder.
// An archive any of whose entries names an absolute path or climbs with ".." is refused as a whole,
// before anything is written. Only regular files are written; folders, links and devices are
// skipped. A file keeps its executable mode: the installer is the first file, in name order, that
// the archive marks executable.

#include <string>

// The entry name stays inside the folder it is unpacked to: not absolute, no drive, no "..".
bool IsSafeEntryName(const std::string& Name);

// Unpacks ArchiveFile (a zip) into Folder. False with Error set when the archive cannot be read,
// holds an unsafe entry name or a file cannot be written.
bool ExtractArchive(const std::string& ArchiveFile, const std::string& Folder, std::string& Error);

// Full path of the installer in Folder; empty when there is none.
std::string FindInstaller(const std::string& Folder);

// The MD5 digest of the file as 32 upper-case hexadecimal digits; empty when it cannot be read.
std::string FileMD5(const std::string& FileName);

// An MD5 text of "temp", or an empty one, means the digest is not compared.
bool IsSkippedDigest(const std::string& MD5Text);

// Deletes every file (not the folders) in Folder. False when one could not be deleted.
bool DeleteFilesIn(const std::string& Folder);
