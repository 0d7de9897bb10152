/*
 * Reads the server's version list and decides, for each program, whether an update is offered.
 * ExtractWebStrings cuts the "~"-separated fields out of the body, and ParseWebStrings turns them
 * into records with this program's own record first. EvaluateRecords then fills in the installed
 * and downloaded versions from the environment and updates.ini, and CompareVersions sets the flags
 * that OfferOf reads. The URL helpers build the list address from a server name and tell when a
 * download link would leave https.
 */
#include "update/WebCheckUnit.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/IniFile.h"
#include "common/Registry.h"
#include "common/Virelo.h"

namespace {

constexpr const char* kStartMarker = "VSTART";
constexpr const char* kEndMarker = "VEND";
constexpr int kUsedFields = 7;
constexpr const char* kVersionSection = "Version";
constexpr const char* kPathSection = "Path";

bool EqualsIgnoringCase(const std::string& A, const std::string& B) {
  // Folds only ASCII letters; all other bytes must match exactly.
  auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Lower(X) == Lower(Y); });
}

// A whole decimal number of digits only.
std::optional<long long> DecimalNumber(const std::string& Text) {
  // At most 18 digits, so every accepted value fits in long long and from_chars cannot overflow.
  if (Text.empty() || Text.size() > 18) return std::nullopt;
  long long Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // from_chars accepts a leading minus for signed types, hence the explicit test. "12a" fails
  // because not all of the text was read.
  if (Result.ec != std::errc() || Result.ptr != Text.data() + Text.size() || Text.front() == '-') return std::nullopt;
  return Value;
}

void CopyRecord(const std::vector<std::string>& Fields, std::size_t First, TUpdateRecord& Record) {
  Record.RegName = Fields[First];
  Record.AppName = Fields[First + 1];
  Record.WebVersion = Fields[First + 2];
  Record.WebLink = Fields[First + 3];
  Record.Exstra1 = Fields[First + 4];
  Record.Exstra2 = Fields[First + 5];
  Record.Exstra3 = Fields[First + 6];
}

bool IsDirectory(const std::string& Path) {
  std::error_code Code;
  return std::filesystem::is_directory(Path, Code);
}

bool IsFile(const std::string& Path) {
  std::error_code Code;
  return std::filesystem::is_regular_file(Path, Code);
}

}  // namespace

TUpdateOffer OfferOf(const TUpdateRecord& Record) {
  if (!Record.UpdateRequired || Record.NotAvailable) return TUpdateOffer::None;
  return Record.InstallOnly ? TUpdateOffer::Install : TUpdateOffer::Download;
}

const char* OfferText(TUpdateOffer Offer) {
  switch (Offer) {
    case TUpdateOffer::Download: return "download";
    case TUpdateOffer::Install: return "install";
    case TUpdateOffer::None: break;
  }
  return "none";
}

std::optional<TVersion> ParseVersion(const std::string& Text) {
  if (Text.size() < 2) return std::nullopt;
  const std::vector<std::string> Parts = SplitString(Text.substr(1), '.');
  if (Parts.size() != 4) return std::nullopt;
  TVersion Version{};
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    const std::string& Part = Parts[i];
    if (Part.empty() || !std::all_of(Part.begin(), Part.end(), [](char C) { return C >= '0' && C <= '9'; }))
      return std::nullopt;
    const auto Result = std::from_chars(Part.data(), Part.data() + Part.size(), Version[i]);
    if (Result.ec != std::errc() || Result.ptr != Part.data() + Part.size()) return std::nullopt;
  }
  return Version;
}

bool IsNewer(const TVersion& A, const TVersion& B) {
  return std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end());
}

std::string CutAtBlank(const std::string& Text) { return Text.substr(0, Text.find(' ')); }

std::optional<std::vector<std::string>> ExtractWebStrings(const std::string& Body) {
  // A body with zero bytes or that is not UTF-8 is no version list.
  if (Body.find('\0') != std::string::npos) return std::nullopt;
  QStringDecoder Decoder(QStringDecoder::Utf8);
  const QString Decoded = Decoder.decode(QByteArrayView(Body.data(), static_cast<qsizetype>(Body.size())));
  Q_UNUSED(Decoded);
  if (Decoder.hasError()) return std::nullopt;
  // The list lies between the first VSTART and the first VEND; a VEND that comes before the end of
  // VSTART is refused.
  const auto Start = Body.find(kStartMarker);
  if (Start == std::string::npos) return std::nullopt;
  const auto First = Start + std::char_traits<char>::length(kStartMarker);
  const auto End = Body.find(kEndMarker);
  if (End == std::string::npos || End < First) return std::nullopt;
  std::string Text = Body.substr(First, End - First);
  // Only line feeds are removed; carriage returns stay in the fields.
  Text.erase(std::remove(Text.begin(), Text.end(), '\n'), Text.end());
  return SplitString(Text, '~');
}

std::optional<std::vector<TUpdateRecord>> ParseWebStrings(const std::vector<std::string>& Fields,
                                                          std::string& Error) {
  if (Fields.size() < 2) {
    Error = "The version list has no counts";
    return std::nullopt;
  }
  // The list opens with two counts: the number of records and the number of fields per record. The
  // records follow from field 2 onwards, in blocks of that size.
  const auto N = DecimalNumber(Fields[0]);
  const auto K = DecimalNumber(Fields[1]);
  if (!N || !K) {
    Error = "The version list's counts are not numbers";
    return std::nullopt;
  }
  if (*K < kUsedFields) {
    Error = "The version list has fewer than seven fields per record";
    return std::nullopt;
  }
  // Every record, even an empty one, takes fields of the list; more records than fields is damage.
  if (*N < 1 || *N > static_cast<long long>(Fields.size())) {
    Error = "The version list's record count does not fit its fields";
    return std::nullopt;
  }
  const std::size_t Count = Fields.size();
  const std::size_t RecordCount = static_cast<std::size_t>(*N);
  const std::size_t FieldsPerRecord = static_cast<std::size_t>(*K);
  std::vector<TUpdateRecord> Records(RecordCount);

  // This program's record is found by any field equal to its name, ignoring case, and is always
  // copied into Records[0]. Without it, the N records are returned empty.
  const auto Own = std::find_if(Fields.begin(), Fields.end(),
                                [](const std::string& Field) { return EqualsIgnoringCase(Field, kOwnRegName); });
  if (Own == Fields.end()) return Records;
  const std::size_t a = static_cast<std::size_t>(Own - Fields.begin());
  if (a + kUsedFields > Count) {
    Error = "The version list's own record is cut short";
    return std::nullopt;
  }
  CopyRecord(Fields, a, Records[0]);

  std::size_t Next = 1;
  std::size_t g = 2;
  // Walks the blocks in order and fills Records from index 1, skipping the block that holds the
  // own record. With N 3, K 7 and the own name at field 9, field 2 goes to Records[1], field 9 is
  // skipped and field 16 goes to Records[2]. Only the first seven fields of each block are read.
  for (std::size_t Round = 0; Round < RecordCount && g < Count; ++Round, g += FieldsPerRecord) {
    if (g >= a && g < a + FieldsPerRecord) continue;
    if (Next >= RecordCount) break;
    if (g + kUsedFields > Count) {
      Error = "The version list's record at field " + std::to_string(g) + " is cut short";
      return std::nullopt;
    }
    CopyRecord(Fields, g, Records[Next++]);
  }
  return Records;
}

// Holds only this program's record, with no web fields set.
std::vector<TUpdateRecord> FallbackRecords() {
  TUpdateRecord Own;
  Own.RegName = kOwnRegName;
  Own.AppName = kOwnAppName;
  return {Own};
}

std::string RunningProgramVersion() {
  // Reads the version of the running executable through /proc/self/exe and adds the "V" prefix
  // that ParseVersion skips.
  const std::string Version = GetFileVersionString("/proc/self/exe");
  return Version.empty() ? std::string() : "V" + Version;
}

std::string RegistryInstalledVersion(const std::string& RegName) { return ReadCompanionProgram(RegName).Version; }

TCheckEnvironment DefaultCheckEnvironment() {
  TCheckEnvironment Environment;
  Environment.LocalDataPath = VireloDataFolder();
  Environment.OwnVersion = RunningProgramVersion();
  Environment.InstalledVersion = RegistryInstalledVersion;
  return Environment;
}

// The parts are joined without a separator, so LocalDataPath is expected to end with one.
std::string UpdatesFolder(const std::string& LocalDataPath) { return LocalDataPath + "Updates"; }
std::string UpdatesIniPath(const std::string& LocalDataPath) { return UpdatesFolder(LocalDataPath) + "/updates.ini"; }

bool IsPlainFolderName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

std::string DownloadFolder(const std::string& LocalDataPath, const std::string& RegName) {
  // RegName comes from the server's list. A name that is "." or "..", or that holds a separator, a
  // colon or a NUL, gives no folder, so a download cannot land outside the Updates folder.
  if (!IsPlainFolderName(RegName)) return {};
  return UpdatesFolder(LocalDataPath) + "/" + RegName;
}

void EvaluateRecords(std::vector<TUpdateRecord>& Records, const TCheckEnvironment& Environment) {
  for (TUpdateRecord& Record : Records) {
    std::string Installed;
    if (Record.RegName == kOwnRegName)
      Installed = Environment.OwnVersion;
    else if (!Record.RegName.empty() && Environment.InstalledVersion)
      Installed = Environment.InstalledVersion(Record.RegName);
    Record.CurrentVersion = CutAtBlank(Installed);
    // A record with no installed version is marked not available and is skipped by the comparison
    // below.
    Record.NotAvailable = Installed.empty();
  }
  const std::string Ini = UpdatesIniPath(Environment.LocalDataPath);
  // With no Updates folder, any downloaded version is forgotten, so nothing is offered for
  // install.
  if (IsDirectory(UpdatesFolder(Environment.LocalDataPath))) {
    if (IsFile(Ini)) {
      const TIniFile Updates(Ini);
      for (TUpdateRecord& Record : Records) {
        if (Record.NotAvailable) continue;
        Record.LocalVersion = Updates.ReadString(kVersionSection, Record.RegName, "");
        Record.LocalLink = Updates.ReadString(kPathSection, Record.RegName, "");
      }
    }
  } else {
    for (TUpdateRecord& Record : Records) Record.LocalVersion.clear();
  }
  CompareVersions(Records);
}

void CompareVersions(std::vector<TUpdateRecord>& Records) {
  for (TUpdateRecord& Record : Records) {
    if (Record.NotAvailable) continue;
    const bool HasWeb = !Record.WebVersion.empty();
    const bool HasLocal = !Record.LocalVersion.empty();
    if (!HasWeb && !HasLocal) {
      Record.NotAvailable = true;
      Record.UpdateRequired = false;
      Record.InstallOnly = false;
      continue;
    }
    const auto C = ParseVersion(Record.CurrentVersion);
    const auto W = HasWeb ? ParseVersion(Record.WebVersion) : std::nullopt;
    const auto L = HasLocal ? ParseVersion(Record.LocalVersion) : std::nullopt;
    if (!C || (HasWeb && !W) || (HasLocal && !L)) return;

    // When both versions are known, a newer web version makes the update required. It is
    // install-only when the download already equals the web version or is newer; otherwise nothing
    // is offered, however new the download is.
    if (HasWeb && HasLocal) {
      if (IsNewer(*W, *C)) {
        Record.UpdateRequired = true;
        if (Record.LocalVersion == Record.WebVersion || IsNewer(*L, *W)) Record.InstallOnly = true;
      } else {
        Record.NotAvailable = true;
      }
    } else if (HasWeb) {
      if (IsNewer(*W, *C))
        Record.UpdateRequired = true;
      else
        Record.NotAvailable = true;
    } else {
      // When only a downloaded version is known, it is offered for install if it is newer than the
      // installed one.
      if (IsNewer(*L, *C)) {
        Record.UpdateRequired = true;
        Record.InstallOnly = true;
      } else {
        Record.NotAvailable = true;
      }
    }
  }
}

std::string VersionListUrl(const std::string& ServerAddress) {
  QString Address = QString::fromStdString(ServerAddress).trimmed();
  if (Address.isEmpty()) return {};
  // A bare host name is read as https; an explicit scheme other than http or https is refused
  // below.
  if (!Address.contains(QStringLiteral("://"))) Address.prepend(QStringLiteral("https://"));
  QUrl Url(Address, QUrl::StrictMode);
  const QString Scheme = Url.scheme().toLower();
  if (!Url.isValid() || Url.host().isEmpty() || (Scheme != "http" && Scheme != "https")) return {};
  QString Path = Url.path();
  while (Path.endsWith('/')) Path.chop(1);
  Url.setPath(Path + kVersionListPath);
  Url.setQuery(QString());
  Url.setFragment(QString());
  return Url.toString().toStdString();
}

std::string ReadUpdateServer(const TIniFile& AppStateIni) {
  const std::string Server = AppStateIni.ReadString(kUpdateServerSection, kUpdateServerKey, "");
  // An empty or missing entry falls back to kVendorSite.
  return Server.empty() ? std::string(kVendorSite) : Server;
}

bool IsSchemeDowngrade(const std::string& ListUrl, const std::string& Link) {
  const QString ListScheme = QUrl(QString::fromStdString(ListUrl)).scheme().toLower();
  const QString LinkScheme = QUrl(QString::fromStdString(Link)).scheme().toLower();
  // Only a list fetched over https can be downgraded; after an http list, any link is accepted
  // here.
  return ListScheme == QStringLiteral("https") && LinkScheme != QStringLiteral("https");
}
