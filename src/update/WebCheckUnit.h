#pragma once
// The update check without threads or windows: the version list's format, the per-program record,
// the installed versions (registry layer), the installers downloaded earlier (updates.ini) and the
// version comparison that decides what is offered.
//
// The version list is text; the part between "VSTART" and "VEND" is split at "~" into fields:
//   N ~ K ~ record 0 (K fields) ~ record 1 ~ ...
// of which each record's first seven fields are: registry name, display name, version, download
// address, description, MD5 digest, extra field.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TIniFile;

inline constexpr const char* kOwnRegName = "Virelo_KTP8XX-R200";
inline constexpr const char* kOwnAppName = "Virelo KTP8XX-R200";
inline constexpr const char* kVersionListPath = "/images/stories/software/web_version_check_v3.txt";
inline constexpr int kWebTimeoutMs = 5000;

// Where the server address is kept in the application-state file.
inline constexpr const char* kUpdateServerSection = "WebUpdate";
inline constexpr const char* kUpdateServerKey = "Server";

enum class TThreadCommand { tcGetWebStrings = 0, tcDownload = 1 };

struct TUpdateRecord {
  std::string RegName;
  std::string AppName;
  std::string CurrentVersion;  // installed, cut before its first blank
  std::string WebVersion;      // offered by the list
  std::string LocalVersion;    // downloaded earlier (updates.ini)
  std::string WebLink;
  std::string LocalLink;
  bool UpdateRequired = false;
  bool InstallOnly = false;
  bool NotAvailable = false;
  std::string Exstra1;  // description, "#10" for a line break
  std::string Exstra2;  // MD5 digest of the installer, upper-case hex; empty or "temp": not compared
  std::string Exstra3;
  friend bool operator==(const TUpdateRecord&, const TUpdateRecord&) = default;
};

// What the dialog offers for a record.
enum class TUpdateOffer { None, Download, Install };
TUpdateOffer OfferOf(const TUpdateRecord& Record);
const char* OfferText(TUpdateOffer Offer);  // "none", "download", "install"

// --- Versions ---
// One leading character that is not read, then four decimal numbers separated by "."; the fourth
// runs to the end of the text. Nothing else is accepted.
using TVersion = std::array<uint32_t, 4>;
std::optional<TVersion> ParseVersion(const std::string& Text);
bool IsNewer(const TVersion& A, const TVersion& B);
// The text before its first blank.
std::string CutAtBlank(const std::string& Text);

// --- The version list ---
// The fields of the list in Body, or nothing when Body is not text or lacks the markers.
std::optional<std::vector<std::string>> ExtractWebStrings(const std::string& Body);

// The records of a fetched list, the own program's first. Nothing when the list cannot be built:
// counts that are not decimal numbers, fewer than seven fields per record, counts that do not fit
// the fields, or a record cut short. Error then tells why. A list without the own program gives
// N empty records (which offer nothing).
std::optional<std::vector<TUpdateRecord>> ParseWebStrings(const std::vector<std::string>& Fields,
                                                          std::string& Error);
// The record list of a check that could not fetch the list: only the own program.
std::vector<TUpdateRecord> FallbackRecords();

// --- Local facts ---
struct TCheckEnvironment {
  std::string LocalDataPath;  // the "Virelo" data folder, with trailing "/"
  std::string OwnVersion;     // the running program's version text, e.g. "V1.0.0.1"
  // Installed version of another program, through the registry layer; empty when not installed.
  std::function<std::string(const std::string& RegName)> InstalledVersion;
};

// The running program's version as the check compares it ("V" + file version).
std::string RunningProgramVersion();
// Reads "Software\<RegName>" value "Version" through the registry layer's default files.
std::string RegistryInstalledVersion(const std::string& RegName);
TCheckEnvironment DefaultCheckEnvironment();

std::string UpdatesFolder(const std::string& LocalDataPath);     // <data>/Updates
std::string UpdatesIniPath(const std::string& LocalDataPath);    // <data>/Updates/updates.ini
// The download folder of a program; empty when RegName is not a plain folder name.
std::string DownloadFolder(const std::string& LocalDataPath, const std::string& RegName);
bool IsPlainFolderName(const std::string& Name);

// Installed versions, updates.ini and the comparison, in this order, on all records.
void EvaluateRecords(std::vector<TUpdateRecord>& Records, const TCheckEnvironment& Environment);
// The comparison alone; a version that cannot be read ends it at that record.
void CompareVersions(std::vector<TUpdateRecord>& Records);

// --- Server address ---
// The address of the version list: the server address (https when it names no scheme) with the
// list's path. Empty when the address is not usable.
std::string VersionListUrl(const std::string& ServerAddress);
std::string ReadUpdateServer(const TIniFile& AppStateIni);
// A download address that is weaker than the list naming it: the list came over https, the
// address is not https.
bool IsSchemeDowngrade(const std::string& ListUrl, const std::string& Link);
