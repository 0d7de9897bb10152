/*
 * Reads and writes the INI limits file and answers per-channel limit lookups. LoadLimits parses
 * into a fresh TLimits and assigns it only when every section has passed, so a failing file leaves
 * the caller's limits as they were. SaveLimits writes the header when the file is new, rewrites
 * each quantity section and every unit.N section from the in-memory state, and then writes the
 * file with one update. kQuantityInfo ties each quantity to its section name and test class.
 * Channels are numbered row by row as Tx x kLiveColumns + Rx and are named tTrR.
 */
#include "production/ProductionLimits.h"

#include <QCryptographicHash>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/IniFile.h"

namespace {

constexpr const char* kLimitsSection = "limits";
constexpr const char* kProvenanceSection = "provenance";
constexpr const char* kIgnoreSection = "ignore";
constexpr const char* kStimulusSection = "stimulus";
// Any section whose name starts with this prefix is read as a learnt unit, and every such section
// is erased on save.
constexpr const char* kUnitPrefix = "unit.";

// Written only when SaveLimits creates a new file.
constexpr const char* kHeader =
    "; End-of-line test limits of a trackpad module.\n"
    "; Per quantity: min= and max= for every channel, edge.min= and edge.max= for the edge channels,\n"
    "; min.rowT= and max.rowT= a row of the Tx x Rx matrix (one value per Rx column, blank separated),\n"
    "; min.tTrR= and max.tTrR= one channel, hard.min= and hard.max= the bounds of learnt limits.\n"
    "; A value left out is no limit on that side.\n";

struct TQuantityInfo {
  TQuantity Quantity;
  const char* Name;
  TTestClass Test;
};

// QuantityName and QuantityTest index this table by the TQuantity value, so the entries must stay
// in enum order; Name is both the section name and the key in each unit.N section.
constexpr TQuantityInfo kQuantityInfo[kQuantities] = {
    {TQuantity::Count, "count", TTestClass::Electrical},
    {TQuantity::Reference, "reference", TTestClass::Electrical},
    {TQuantity::Compensation, "compensation", TTestClass::Electrical},
    {TQuantity::Ratio, "ratio", TTestClass::Uniformity},
    {TQuantity::PeakToPeak, "peak_to_peak", TTestClass::Noise},
    {TQuantity::StdDev, "std_dev", TTestClass::Noise},
    {TQuantity::Drift, "drift", TTestClass::Noise},
    {TQuantity::Delta, "delta", TTestClass::Stimulus},
    {TQuantity::SNR, "snr", TTestClass::Stimulus},
};

// Accepts a number only when blanks and tabs around it are the only other text: ' 12.5 ' parses,
// while '12x', an empty or blank text, infinity and NaN give nullopt; from_chars also rejects a
// leading '+'.
std::optional<double> ParseNumber(const std::string& Text) {
  size_t Begin = Text.find_first_not_of(" \t");
  size_t End = Text.find_last_not_of(" \t");
  if (Begin == std::string::npos) return std::nullopt;
  const char* First = Text.data() + Begin;
  const char* Last = Text.data() + End + 1;
  double Value = 0;
  const auto Result = std::from_chars(First, Last, Value);
  if (Result.ec != std::errc() || Result.ptr != Last || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

// Keeps six significant digits, so 1234567 is written as 1.23457e+06 and reads back rounded.
std::string FormatNumber(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.6g", Value);
  return Text;
}

// Splits on any whitespace; a blank text gives an empty list.
std::vector<std::string> Words(const std::string& Text) {
  std::istringstream In(Text);
  std::vector<std::string> List;
  for (std::string Word; In >> Word;) List.push_back(Word);
  return List;
}

// Reads one quantity's section; false with Error for a value that is no number or a key that
// names no channel or row.
bool ReadQuantity(const TIniFile& Ini, const std::string& Section, TQuantityLimits& L, std::string& Error) {
  for (TIniValue V : Ini.ReadSectionValues(Section)) {
    V.Value = V.Value.substr(0, V.Value.find(';'));  // a comment after the value
    const std::string Where = "[" + Section + "] " + V.Key;
    // Keys such as 'minimum' also start with min; they reach the channel branch only when the
    // fourth character is a dot, and otherwise end as an unknown key.
    const bool IsMin = V.Key.starts_with("min");
    const bool IsMax = V.Key.starts_with("max");
    if (V.Key.starts_with("min.row") || V.Key.starts_with("max.row")) {
      int Row = -1;
      // substr(7) skips the 'min.row' or 'max.row' prefix, leaving the row number.
      const std::string RowText = V.Key.substr(7);
      const auto Result = std::from_chars(RowText.data(), RowText.data() + RowText.size(), Row);
      if (Result.ec != std::errc() || Row < 0 || Row >= kLiveRows) {
        Error = Where + ": no such row";
        return false;
      }
      // A row with fewer cells than columns leaves the remaining cells as they were; cell c sets
      // channel Row x kLiveColumns + c, so row 2, cell 3 is channel 2 x kLiveColumns + 3.
      const std::vector<std::string> Cells = Words(V.Value);
      if (Cells.size() > static_cast<size_t>(kLiveColumns)) {
        Error = Where + ": more values than Rx columns";
        return false;
      }
      for (size_t c = 0; c < Cells.size(); ++c) {
        const auto Number = ParseNumber(Cells[c]);
        if (!Number) {
          Error = Where + ": '" + Cells[c] + "' is not a number";
          return false;
        }
        (IsMin ? L.MatrixMin : L.MatrixMax)[static_cast<size_t>(Row * kLiveColumns) + c] = *Number;
      }
      continue;
    }
    // Every key other than a row key holds a single number.
    const auto Number = ParseNumber(V.Value);
    if (!Number) {
      Error = Where + ": '" + V.Value + "' is not a number";
      return false;
    }
    if (V.Key == "min")
      L.Default.Min = *Number;
    else if (V.Key == "max")
      L.Default.Max = *Number;
    else if (V.Key == "edge.min")
      L.Edge.Min = *Number;
    else if (V.Key == "edge.max")
      L.Edge.Max = *Number;
    else if (V.Key == "hard.min")
      L.Hard.Min = *Number;
    else if (V.Key == "hard.max")
      L.Hard.Max = *Number;
    else if ((IsMin || IsMax) && V.Key.size() > 4 && V.Key[3] == '.') {
      const auto Channel = ChannelByName(V.Key.substr(4));
      if (!Channel) {
        Error = Where + ": no such channel";
        return false;
      }
      (IsMin ? L.ChannelMin : L.ChannelMax)[static_cast<size_t>(*Channel)] = *Number;
    } else {
      Error = Where + ": unknown key";
      return false;
    }
  }
  return true;
}

// The section is erased and then written again from L, so keys not set in L disappear; a quantity
// with no limit at all leaves no section.
void WriteQuantity(TIniFile& Ini, const std::string& Section, const TQuantityLimits& L) {
  Ini.EraseSection(Section);
  if (!L.Any()) return;
  // A value equal to the no-limit marker is not written, so reading the file back leaves that side
  // unlimited.
  const auto Put = [&](const std::string& Key, double Value, double None) {
    if (Value != None) Ini.WriteString(Section, Key, FormatNumber(Value));
  };
  Put("min", L.Default.Min, kNoLowLimit);
  Put("max", L.Default.Max, kNoHighLimit);
  Put("edge.min", L.Edge.Min, kNoLowLimit);
  Put("edge.max", L.Edge.Max, kNoHighLimit);
  Put("hard.min", L.Hard.Min, kNoLowLimit);
  Put("hard.max", L.Hard.Max, kNoHighLimit);
  for (const bool IsMin : {true, false}) {
    const auto& Matrix = IsMin ? L.MatrixMin : L.MatrixMax;
    for (int Row = 0; Row < kLiveRows; ++Row) {
      // Each row is written only up to its last set cell; unset cells before that point are
      // written as -1e9 for min and 1e9 for max, and on reading they come back as set cells
      // holding those values.
      int Last = -1;
      for (int c = 0; c < kLiveColumns; ++c)
        if (Matrix[static_cast<size_t>(Row * kLiveColumns + c)]) Last = c;
      if (Last < 0) continue;
      std::string Line;
      for (int c = 0; c <= Last; ++c) {
        const auto& Cell = Matrix[static_cast<size_t>(Row * kLiveColumns + c)];
        Line += (c ? " " : "") + FormatNumber(Cell ? *Cell : (IsMin ? -1e9 : 1e9));
      }
      Ini.WriteString(Section, std::string(IsMin ? "min" : "max") + ".row" + std::to_string(Row), Line);
    }
  }
  // Per-channel limits are written as their own min.tTrR and max.tTrR keys, after the row keys.
  for (int c = 0; c < kLiveChannels; ++c) {
    if (L.ChannelMin[static_cast<size_t>(c)])
      Ini.WriteString(Section, "min." + ChannelName(c), FormatNumber(*L.ChannelMin[static_cast<size_t>(c)]));
    if (L.ChannelMax[static_cast<size_t>(c)])
      Ini.WriteString(Section, "max." + ChannelName(c), FormatNumber(*L.ChannelMax[static_cast<size_t>(c)]));
  }
}

// A missing value (NaN) is written as '-', which SplitValues reads back as NaN.
std::string JoinValues(const std::array<double, kLiveChannels>& Values) {
  std::string Line;
  for (size_t c = 0; c < Values.size(); ++c)
    Line += (c ? " " : "") + (std::isnan(Values[c]) ? std::string("-") : FormatNumber(Values[c]));
  return Line;
}

// The text must hold exactly one cell per live channel, or nothing is filled and false is
// returned; a bad number part-way through returns false with Values partly filled.
bool SplitValues(const std::string& Text, std::array<double, kLiveChannels>& Values) {
  const std::vector<std::string> Cells = Words(Text);
  if (Cells.size() != Values.size()) return false;
  for (size_t c = 0; c < Cells.size(); ++c) {
    if (Cells[c] == "-") {
      Values[c] = std::nan("");
      continue;
    }
    const auto Number = ParseNumber(Cells[c]);
    if (!Number) return false;
    Values[c] = *Number;
  }
  return true;
}

// Every quantity starts as all NaN, so a key that is left out means no figures for that quantity;
// a key that is present must carry exactly kLiveChannels cells. A missing serial reads as empty.
bool ReadUnit(const TIniFile& Ini, const std::string& Section, TLearntUnit& Unit, std::string& Error) {
  Unit.Serial = Ini.ReadString(Section, "serial", "");
  for (const TQuantityInfo& Info : kQuantityInfo) {
    auto& Values = Unit.Values[static_cast<size_t>(Info.Quantity)];
    Values.fill(std::nan(""));
    if (Ini.ValueExists(Section, Info.Name) && !SplitValues(Ini.ReadString(Section, Info.Name, ""), Values)) {
      Error = "[" + Section + "] " + Info.Name + ": not " + std::to_string(kLiveChannels) + " values";
      return false;
    }
  }
  Unit.Spread.fill(std::nan(""));
  if (Ini.ValueExists(Section, "spread") && !SplitValues(Ini.ReadString(Section, "spread", ""), Unit.Spread)) {
    Error = "[" + Section + "] spread: not " + std::to_string(kLiveChannels) + " values";
    return false;
  }
  return true;
}

}  // namespace

// A value outside the enum gives an empty name.
const char* TestClassName(TTestClass Test) {
  switch (Test) {
    case TTestClass::Identity:
      return "identity";
    case TTestClass::Electrical:
      return "electrical";
    case TTestClass::Uniformity:
      return "uniformity";
    case TTestClass::Noise:
      return "noise";
    case TTestClass::Stimulus:
      return "stimulus";
  }
  return "";
}

const char* QuantityName(TQuantity Quantity) { return kQuantityInfo[static_cast<size_t>(Quantity)].Name; }
TTestClass QuantityTest(TQuantity Quantity) { return kQuantityInfo[static_cast<size_t>(Quantity)].Test; }

std::optional<TQuantity> QuantityByName(const std::string& Name) {
  for (const TQuantityInfo& Info : kQuantityInfo)
    if (Name == Info.Name) return Info.Quantity;
  return std::nullopt;
}

// Later sources override earlier ones, each side separately: the default, then the edge limits on
// an edge channel, then the matrix cell, then the per-channel key. Example: default 0..100, edge
// max 90 and a channel min of 5 give 5..90 on an edge channel.
TRange TQuantityLimits::At(int Channel, bool IsEdge) const {
  const auto c = static_cast<size_t>(Channel);
  TRange R = Default;
  if (IsEdge) {
    if (Edge.Min != kNoLowLimit) R.Min = Edge.Min;
    if (Edge.Max != kNoHighLimit) R.Max = Edge.Max;
  }
  if (MatrixMin[c]) R.Min = *MatrixMin[c];
  if (MatrixMax[c]) R.Max = *MatrixMax[c];
  if (ChannelMin[c]) R.Min = *ChannelMin[c];
  if (ChannelMax[c]) R.Max = *ChannelMax[c];
  return R;
}

// True when any side of any entry carries a limit; WriteQuantity writes no section otherwise.
bool TQuantityLimits::Any() const {
  const auto Set = [](const auto& A) {
    for (const auto& V : A)
      if (V) return true;
    return false;
  };
  return Default.Limited() || Edge.Limited() || Hard.Limited() || Set(MatrixMin) || Set(MatrixMax) || Set(ChannelMin) ||
         Set(ChannelMax);
}

// Parses 'tTrR', e.g. 't3r4' to 3 x kLiveColumns + 4; both numbers must be nothing but digits and
// lie within the live rows and columns.
std::optional<int> ChannelByName(const std::string& Name) {
  if (Name.size() < 4 || Name[0] != 't') return std::nullopt;
  const size_t R = Name.find('r');
  if (R == std::string::npos) return std::nullopt;
  int Tx = -1, Rx = -1;
  const std::string TxText = Name.substr(1, R - 1), RxText = Name.substr(R + 1);
  const auto A = std::from_chars(TxText.data(), TxText.data() + TxText.size(), Tx);
  const auto B = std::from_chars(RxText.data(), RxText.data() + RxText.size(), Rx);
  if (A.ec != std::errc() || A.ptr != TxText.data() + TxText.size() || B.ec != std::errc() ||
      B.ptr != RxText.data() + RxText.size() || Tx < 0 || Tx >= kLiveRows || Rx < 0 || Rx >= kLiveColumns)
    return std::nullopt;
  return Tx * kLiveColumns + Rx;
}

// Edges follow the board's Tx x Rx size, not the live matrix: the first and last row and column of
// that size.
bool IsEdgeChannel(int Channel, int Tx, int Rx) {
  const int Row = Channel / kLiveColumns, Column = Channel % kLiveColumns;
  return Row == 0 || Column == 0 || Row == Tx - 1 || Column == Rx - 1;
}

bool LoadLimits(const std::string& FileName, TLimits& Limits, std::string& Error) {
  if (!std::filesystem::is_regular_file(FileName)) {
    Error = "The limits file " + FileName + " does not exist.";
    return false;
  }
  const TIniFile Ini(FileName);
  if (Ini.LoadFailed()) {
    Error = "The limits file " + FileName + " cannot be read: " + Ini.ErrorText();
    return false;
  }
  TLimits L;
  L.Version = Ini.ReadInteger(kLimitsSection, "version", 0);
  // A missing version reads as 0 and is refused like any other wrong version.
  if (L.Version != TLimits::kVersion) {
    Error = "The limits file " + FileName + " is not of version " + std::to_string(TLimits::kVersion) + ".";
    return false;
  }
  TLimitsBinding& B = L.Binding;
  B.Product = Ini.ReadInteger(kLimitsSection, "product", 0);
  B.Project = Ini.ReadInteger(kLimitsSection, "project", 0);
  const std::string Firmware = Ini.ReadString(kLimitsSection, "firmware", "0.0");
  if (std::sscanf(Firmware.c_str(), "%d.%d", &B.Major, &B.Minor) != 2) {
    Error = "[limits] firmware: '" + Firmware + "' is not MAJOR.MINOR";
    return false;
  }
  // The matrix must fit the live matrix: 1..kLiveRows by 1..kLiveColumns.
  B.Tx = Ini.ReadInteger(kLimitsSection, "tx", 0);
  B.Rx = Ini.ReadInteger(kLimitsSection, "rx", 0);
  if (B.Tx < 1 || B.Tx > kLiveRows || B.Rx < 1 || B.Rx > kLiveColumns) {
    Error = "[limits] tx and rx: the matrix size is missing or too large";
    return false;
  }
  L.Frames = Ini.ReadInteger(kLimitsSection, "frames", TLimits::kDefaultFrames);
  if (L.Frames < 1) {
    Error = "[limits] frames: at least 1";
    return false;
  }
  // 0 means no limit on attempts.
  L.MaxAttempts = Ini.ReadInteger(kLimitsSection, "max_attempts", 0);
  if (L.MaxAttempts < 0) {
    Error = "[limits] max_attempts: 0 (no limit) or more";
    return false;
  }
  // guard_band is a percentage; without the key, GuardBand keeps the TLimits default. A trailing
  // ';' comment is cut off first, so '5 ; percent' reads as 5.
  if (Ini.ValueExists(kLimitsSection, "guard_band")) {
    const std::string Band = Ini.ReadString(kLimitsSection, "guard_band", "");
    const auto Percent = ParseNumber(Band.substr(0, Band.find(';')));
    if (!Percent || *Percent < 0 || *Percent >= 50) {
      Error = "[limits] guard_band: '" + Band + "' is not a percentage from 0 to below 50";
      return false;
    }
    L.GuardBand = *Percent;
  }
  // Provenance is read without checks; missing keys give zeros and empty texts.
  TProvenance& P = L.Provenance;
  P.Units = Ini.ReadInteger(kProvenanceSection, "units", 0);
  P.Method = Ini.ReadString(kProvenanceSection, "method", "");
  P.K = Ini.ReadFloat(kProvenanceSection, "k", 0);
  P.Margin = Ini.ReadFloat(kProvenanceSection, "margin", 0);
  P.Program = Ini.ReadString(kProvenanceSection, "program", "");
  P.Created = Ini.ReadString(kProvenanceSection, "created", "");
  P.Serials = Ini.ReadString(kProvenanceSection, "serials", "");
  // Channel names in [ignore] are separated by whitespace; one unknown name fails the whole load.
  for (const std::string& Word : Words(Ini.ReadString(kIgnoreSection, "channels", ""))) {
    const auto Channel = ChannelByName(Word);
    if (!Channel) {
      Error = "[ignore] channels: '" + Word + "' is no channel";
      return false;
    }
    L.Ignored[static_cast<size_t>(*Channel)] = true;
  }
  L.Stimulus = Ini.ReadBool(kStimulusSection, "enabled", false);
  L.StimulusFrames = Ini.ReadInteger(kStimulusSection, "frames", TLimits::kDefaultStimulusFrames);
  if (L.StimulusFrames < 1) {
    Error = "[stimulus] frames: at least 1";
    return false;
  }
  // A failing quantity section stops the load with ReadQuantity's error.
  for (const TQuantityInfo& Info : kQuantityInfo)
    if (!ReadQuantity(Ini, Info.Name, L[Info.Quantity], Error)) return false;
  // Unit sections are taken in the order ReadSections returns them; the number after the prefix is
  // not parsed.
  for (const std::string& Section : Ini.ReadSections()) {
    if (!Section.starts_with(kUnitPrefix)) continue;
    TLearntUnit Unit;
    if (!ReadUnit(Ini, Section, Unit, Error)) return false;
    L.Units.push_back(std::move(Unit));
  }
  Limits = std::move(L);
  return true;
}

bool SaveLimits(const std::string& FileName, const TLimits& Limits, std::string& Error) {
  // A new file starts with kHeader; an existing file is updated in place through TIniFile.
  if (!std::filesystem::exists(FileName)) {
    std::ofstream Out(FileName, std::ios::binary);
    Out << kHeader;
    if (!Out.flush()) {
      Error = "The limits file " + FileName + " cannot be created.";
      return false;
    }
  }
  TIniFile Ini(FileName);
  const TLimitsBinding& B = Limits.Binding;
  Ini.WriteInteger(kLimitsSection, "version", Limits.Version);
  Ini.WriteInteger(kLimitsSection, "product", B.Product);
  Ini.WriteInteger(kLimitsSection, "project", B.Project);
  Ini.WriteString(kLimitsSection, "firmware", std::to_string(B.Major) + "." + std::to_string(B.Minor));
  Ini.WriteInteger(kLimitsSection, "tx", B.Tx);
  Ini.WriteInteger(kLimitsSection, "rx", B.Rx);
  Ini.WriteInteger(kLimitsSection, "frames", Limits.Frames);
  // max_attempts and guard_band are written only when above 0; when they are left out, loading
  // falls back to 0 for max_attempts and to the TLimits default for guard_band.
  if (Limits.MaxAttempts > 0) Ini.WriteInteger(kLimitsSection, "max_attempts", Limits.MaxAttempts);
  if (Limits.GuardBand > 0) Ini.WriteString(kLimitsSection, "guard_band", FormatNumber(Limits.GuardBand));
  const TProvenance& P = Limits.Provenance;
  Ini.WriteInteger(kProvenanceSection, "units", P.Units);
  Ini.WriteString(kProvenanceSection, "method", P.Method);
  Ini.WriteString(kProvenanceSection, "k", FormatNumber(P.K));
  Ini.WriteString(kProvenanceSection, "margin", FormatNumber(P.Margin));
  Ini.WriteString(kProvenanceSection, "program", P.Program);
  Ini.WriteString(kProvenanceSection, "created", P.Created);
  Ini.WriteString(kProvenanceSection, "serials", P.Serials);
  std::string Ignored;
  for (int c = 0; c < kLiveChannels; ++c)
    if (Limits.Ignored[static_cast<size_t>(c)]) Ignored += (Ignored.empty() ? "" : " ") + ChannelName(c);
  Ini.WriteString(kIgnoreSection, "channels", Ignored);
  Ini.WriteBool(kStimulusSection, "enabled", Limits.Stimulus);
  Ini.WriteInteger(kStimulusSection, "frames", Limits.StimulusFrames);
  for (const TQuantityInfo& Info : kQuantityInfo) WriteQuantity(Ini, Info.Name, Limits[Info.Quantity]);
  // Old unit sections are erased before writing, so a file that held more units than Limits.Units
  // keeps none of the extra ones; units are renumbered from unit.1 in vector order.
  for (const std::string& Section : Ini.ReadSections())
    if (Section.starts_with(kUnitPrefix)) Ini.EraseSection(Section);
  for (size_t u = 0; u < Limits.Units.size(); ++u) {
    const TLearntUnit& Unit = Limits.Units[u];
    const std::string Section = kUnitPrefix + std::to_string(u + 1);
    Ini.WriteString(Section, "serial", Unit.Serial);
    // Every quantity's line is written, as all '-' when a unit has no figures for it, which
    // loading reads back as NaN.
    Ini.WriteString(Section, "spread", JoinValues(Unit.Spread));
    for (const TQuantityInfo& Info : kQuantityInfo)
      Ini.WriteString(Section, Info.Name, JoinValues(Unit.Values[static_cast<size_t>(Info.Quantity)]));
  }
  if (Ini.UpdateFile()) return true;
  // Error carries the INI writer's own error text.
  Error = "The limits file " + FileName + " cannot be written: " + Ini.ErrorText();
  return false;
}

// Returns the hex SHA-256 of the file's bytes; an empty name or a file that cannot be opened gives
// an empty text.
std::string LimitsFileHash(const std::string& FileName) {
  if (FileName.empty()) return {};
  QFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}
