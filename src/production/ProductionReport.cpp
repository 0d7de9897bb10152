/*
 * Turns a judged unit result into operator text, an HTML page and a tab-separated file.
 * RelativeMargin is the shared measure: ChannelMargins keeps each channel's smallest one,
 * MarginColour turns it into a fill, and MatrixSvg draws the Tx by Rx grid from it, crossing out
 * channels marked by FailingChannels. ReportHtml puts together the verdict, the test table, the
 * matrix, the failures and the smallest margin per quantity. ReportTsv lists each measurement and
 * then each failure that is not a quantity. WriteReport makes the folder and writes the HTML file,
 * then the TSV file.
 */
#include "production/ProductionReport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/ReportFiles.h"

namespace {

// Cell size in pixels; kAxis is the strip left for the Rx labels above and the Tx labels on the
// left.
constexpr int kCellWidth = 56;
constexpr int kCellHeight = 40;
constexpr int kAxis = 28;

// A NaN or infinite value, such as a missing limit, gives an empty string, so table cells and
// tooltips stay blank instead of showing "nan" or "inf".
std::string Num(double Value, int Decimals = 2) {
  if (!std::isfinite(Value)) return "";
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

// A channel index is Tx * kLiveColumns + Rx. A negative channel is a failure of the whole unit,
// shown as "unit".
std::string ChannelText(int Channel) {
  return Channel < 0 ? std::string("unit")
                     : "Tx " + std::to_string(Channel / kLiveColumns) + " Rx " + std::to_string(Channel % kLiveColumns);
}

std::string MatrixSvg(const TUnitResult& R) {
  const TChipSnapshot& Chip = R.Run.Chip;
  const std::array<double, kLiveChannels> Worst = ChannelMargins(R);
  const std::array<bool, kLiveChannels> Failing = FailingChannels(R);
  // Per channel, the tooltip lines: each measurement with its limits and its margin in percent.
  std::map<int, std::string> Tips;
  for (const TMeasurement& M : R.Verdict.Measurements)
    Tips[M.Channel] += std::string(QuantityName(M.Quantity)) + " " + Num(M.Value) + " (" + Num(M.Limit.Min) + " .. " +
                       Num(M.Limit.Max) + ", margin " + Num(RelativeMargin(M.Value, M.Limit) * 100, 0) + " %)\n";
  // Failures whose What is a quantity name already appear as measurements, so only the other kinds
  // (frame counts, no_touch) are added. Unit-wide failures have no cell.
  for (const TFailure& F : R.Verdict.Failures)
    if (F.Channel >= 0 && !QuantityByName(F.What))
      Tips[F.Channel] += F.What + " " + Num(F.Value, 0) + " (limit " + Num(F.Limit, 0) + ")\n";
  // The extra pixel keeps the right and bottom strokes of the last cells inside the picture. For
  // example, Rx 4 gives a width of 28 + 4 * 56 + 1 = 253.
  const int Width = kAxis + Chip.Rx * kCellWidth + 1, Height = kAxis + Chip.Tx * kCellHeight + 1;
  std::string S = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(Width) + "\" height=\"" +
                  std::to_string(Height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  for (int c = 0; c < Chip.Rx; ++c)
    S += "<text x=\"" + std::to_string(kAxis + c * kCellWidth + kCellWidth / 2) +
         "\" y=\"18\" text-anchor=\"middle\">Rx " + std::to_string(c) + "</text>\n";
  for (int t = 0; t < Chip.Tx; ++t) {
    S += "<text x=\"2\" y=\"" + std::to_string(kAxis + t * kCellHeight + kCellHeight / 2 + 4) + "\">Tx" +
         std::to_string(t) + "</text>\n";
    for (int c = 0; c < Chip.Rx; ++c) {
      // The index uses kLiveColumns, not Chip.Rx, so it matches the fixed layout of the
      // per-channel arrays.
      const int Ch = t * kLiveColumns + c;
      const int X = kAxis + c * kCellWidth, Y = kAxis + t * kCellHeight;
      const double Margin = Worst[static_cast<size_t>(Ch)];
      // A NaN margin means no measurement with a limit on this channel, so no percentage is
      // printed.
      const bool Measured = !std::isnan(Margin);
      const bool Fails = Failing[static_cast<size_t>(Ch)];
      // A failing channel is painted red whatever its margin. A failure that is not a quantity can
      // leave the margin positive.
      const std::string Fill = Fails ? MarginColour(-1) : MarginColour(Margin);
      // Tips[Ch] inserts an empty entry for channels without lines, so the title then holds only
      // the channel name.
      S += "<g><title>" + HtmlEscape(ChannelText(Ch) + "\n" + Tips[Ch]) + "</title>";
      S += "<rect x=\"" + std::to_string(X) + "\" y=\"" + std::to_string(Y) + "\" width=\"" +
           std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) + "\" fill=\"" + Fill +
           "\" stroke=\"#555\"/>";
      // A cross from corner to corner, 4 px inside the cell.
      if (Fails)
        S += "<path d=\"M" + std::to_string(X + 4) + " " + std::to_string(Y + 4) + " L" +
             std::to_string(X + kCellWidth - 4) + " " + std::to_string(Y + kCellHeight - 4) + " M" +
             std::to_string(X + kCellWidth - 4) + " " + std::to_string(Y + 4) + " L" + std::to_string(X + 4) + " " +
             std::to_string(Y + kCellHeight - 4) + "\" stroke=\"#000\" stroke-width=\"2\"/>";
      // The mean count is printed even for unmeasured channels; a NaN count prints as empty.
      const double Count = R.Run.Figures.At(TQuantity::Count, Ch);
      S += "<text x=\"" + std::to_string(X + kCellWidth / 2) + "\" y=\"" + std::to_string(Y + 17) +
           "\" text-anchor=\"middle\">" + Num(Count, 0) + "</text>";
      if (Measured)
        S += "<text x=\"" + std::to_string(X + kCellWidth / 2) + "\" y=\"" + std::to_string(Y + 32) +
             "\" text-anchor=\"middle\" font-size=\"9\">" + Num(Margin * 100, 0) + " %</text>";
      S += "</g>\n";
    }
  }
  return S + "</svg>\n";
}

std::string FileStem(const TUnitResult& R) {
  // Falls back to the CT serial when there is no unit ID. Any character other than letters,
  // digits, '-', '_' and '.' becomes '_', so a colon in the time gives '_' and the stem can be
  // used as a file name.
  std::string Stem = (R.UnitId.empty() ? R.Run.CtSerial : R.UnitId) + "-" + R.Time;
  for (char& c : Stem)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  return Stem;
}

}  // namespace

std::string OutcomeWord(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::Pass:
      return "pass";
    case TOutcome::Fail:
      return "fail";
    case TOutcome::CannotTest:
      return "cannot test";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::string WhatText(const std::string& What) {
  // Codes with no entry are returned unchanged by the lookup below.
  static const std::map<std::string, std::string> kWords = {
      {"count", "count"},
      {"reference", "reference"},
      {"compensation", "ATI compensation"},
      {"ratio", "count against its neighbours"},
      {"peak_to_peak", "peak-to-peak noise"},
      {"std_dev", "noise (standard deviation)"},
      {"drift", "reference drift"},
      {"delta", "touch signal"},
      {"snr", "signal-to-noise ratio"},
      {"ati_error", "ATI error"},
      {"touch", "touch while idle"},
      {"prox", "proximity while idle"},
      {"no_touch", "no touch seen"},
  };
  const auto It = kWords.find(What);
  return It == kWords.end() ? What : It->second;
}

std::string TestWord(TTestClass Test) {
  std::string Word = TestClassName(Test);
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  if (!Word.empty()) Word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Word[0])));
  return Word;
}

std::string ChannelWords(int Channel) { return ChannelText(Channel); }

std::string FailureText(const TFailure& F) {
  // For these three kinds the value is a number of frames and has no limit to show. no_touch shows
  // neither value nor limit. ratio uses 3 decimals and the rest 1, so peak_to_peak 25.31 with
  // limit 12 reads "peak-to-peak noise 25.3 on Tx … Rx … (limit 12.0)".
  const bool Frames = F.What == "ati_error" || F.What == "touch" || F.What == "prox";
  std::string Text = WhatText(F.What);
  if (Frames)
    Text += " in " + Num(F.Value, 0) + " frames";
  else if (F.What != "no_touch")
    Text += " " + Num(F.Value, F.What == "ratio" ? 3 : 1);
  if (F.Channel >= 0) Text += " on " + ChannelText(F.Channel);
  if (!Frames && F.What != "no_touch") Text += " (limit " + Num(F.Limit, F.What == "ratio" ? 3 : 1) + ")";
  return Text;
}

int FailingChannelCount(const TVerdict& V, TTestClass Test) {
  // Seen makes a channel with several failures in Test count once. Unit-wide failures (channel
  // below 0) are not counted.
  std::array<bool, kLiveChannels> Seen{};
  int Count = 0;
  for (const TFailure& F : V.Failures) {
    if (F.Test != Test || F.Channel < 0 || Seen[static_cast<size_t>(F.Channel)]) continue;
    Seen[static_cast<size_t>(F.Channel)] = true;
    ++Count;
  }
  return Count;
}

std::string VerdictDetail(const TUnitResult& R) {
  const TVerdict& V = R.Verdict;
  std::string Text = R.UnitId.empty() ? std::string("No unit ID") : "Unit " + R.UnitId;
  // A unit that could not be tested shows no attempt.
  if (V.Outcome != TOutcome::CannotTest) {
    Text += ", attempt " + std::to_string(R.Attempt);
    if (R.MaxAttempts > 0) Text += " of " + std::to_string(R.MaxAttempts);
  }
  if (R.Reject()) Text += ": reject, take it off the line";
  // Returns early, with the reason on its own line and no failure detail.
  if (V.Outcome == TOutcome::CannotTest) return Text + "\nCannot test: " + V.Reason;
  if (V.Outcome == TOutcome::Fail && V.FailedTest) {
    const int Channels = FailingChannelCount(V, *V.FailedTest);
    Text += "\n" + TestWord(*V.FailedTest) + " test failed";
    if (Channels > 0) Text += " on " + std::to_string(Channels) + (Channels == 1 ? " channel" : " channels");
    // Only the first failure of the failed test is spelled out after the channel count.
    for (const TFailure& F : V.Failures)
      if (F.Test == *V.FailedTest) {
        Text += ": " + FailureText(F);
        break;
      }
  }
  // The guard-band note appears only on a pass.
  if (V.Outcome == TOutcome::Pass && V.Marginal > 0)
    Text += "\n" + std::to_string(V.Marginal) + (V.Marginal == 1 ? " value is" : " values are") +
            " within the guard band of a limit";
  return Text;
}

std::string MarginColour(double Margin) {
  // Positive margins blend from yellow (253,216,53) just above 0 to green (102,187,106) at 0.5 and
  // beyond. For example, margin 0.25 gives t 0.5 and lround of 177.5, 201.5 and 79.5, which is
  // "#b2ca50".
  if (std::isnan(Margin)) return "#dddddd";
  if (Margin <= 0) return "#e53935";
  const double t = std::clamp(Margin / 0.5, 0.0, 1.0);
  const int Red = static_cast<int>(std::lround(253 - t * (253 - 102)));
  const int Green = static_cast<int>(std::lround(216 + t * (187 - 216)));
  const int Blue = static_cast<int>(std::lround(53 + t * (106 - 53)));
  // Seven characters plus the terminator; clamping t keeps each part in 0..255, so two hex digits
  // each.
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02x%02x%02x", Red, Green, Blue);
  return Text;
}

std::array<double, kLiveChannels> ChannelMargins(const TUnitResult& R) {
  std::array<double, kLiveChannels> Worst;
  // NaN marks a channel without measurements. The first margin replaces it, and later ones only
  // when smaller.
  Worst.fill(std::nan(""));
  for (const TMeasurement& M : R.Verdict.Measurements) {
    const double Margin = RelativeMargin(M.Value, M.Limit);
    // Relies on each measurement's channel lying in 0..kLiveChannels-1.
    double& W = Worst[static_cast<size_t>(M.Channel)];
    if (std::isnan(W) || Margin < W) W = Margin;
  }
  return Worst;
}

std::array<bool, kLiveChannels> FailingChannels(const TUnitResult& R) {
  std::array<bool, kLiveChannels> Failing{};
  for (const TFailure& F : R.Verdict.Failures)
    if (F.Channel >= 0) Failing[static_cast<size_t>(F.Channel)] = true;
  return Failing;
}

double RelativeMargin(double Value, const TRange& L) {
  // With both limits, the result is the distance to the nearer limit over half the width: Min 100,
  // Max 200, value 180 gives min(80, 20) / 50 = 0.4. With one limit, it is the distance over that
  // limit's size, at least 1: Min 50, value 60 gives 0.2; Max 0, value -3 gives 3.
  const bool Low = std::isfinite(L.Min), High = std::isfinite(L.Max);
  if (Low && High) {
    const double Width = L.Max - L.Min;
    // A zero or inverted range has no width to divide by: an exact match counts as on the limit,
    // anything else as outside.
    if (Width <= 0) return Value == L.Min ? 0 : -1;
    return std::min(Value - L.Min, L.Max - Value) / (Width / 2);
  }
  if (Low) return (Value - L.Min) / std::max(std::abs(L.Min), 1.0);
  if (High) return (L.Max - Value) / std::max(std::abs(L.Max), 1.0);
  return std::nan("");
}

std::string ReportHtml(const TUnitResult& R) {
  const TVerdict& V = R.Verdict;
  const bool Pass = V.Outcome == TOutcome::Pass;
  const std::string Word = Pass ? "PASS" : V.Outcome == TOutcome::Fail ? "FAIL" : "CANNOT TEST";
  const std::string Colour = Pass ? "#2e7d32" : V.Outcome == TOutcome::Fail ? "#c62828" : "#6d4c41";
  const TChipSnapshot& C = R.Run.Chip;
  std::string H = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(Word + " " + R.UnitId) +
                  "</title>\n<style>body{font-family:sans-serif;margin:24px}td,th{padding:2px 8px;text-align:left}"
                  "table{border-collapse:collapse}tr:nth-child(even){background:#f3f3f3}</style></head><body>\n";
  H += "<h1 style=\"color:" + Colour + ";font-size:48px;margin:0\">" + Word + "</h1>\n";
  if (V.FailedTest) H += "<p>Failed test: <b>" + std::string(TestClassName(*V.FailedTest)) + "</b></p>\n";
  if (!V.Reason.empty()) H += "<p>" + HtmlEscape(V.Reason) + "</p>\n";
  H += "<table>\n<tr><th>Unit</th><td>" + HtmlEscape(R.UnitId) + "</td></tr>\n<tr><th>CT</th><td>" +
       HtmlEscape(R.Run.CtSerial) + "</td></tr>\n<tr><th>Time (UTC)</th><td>" + HtmlEscape(R.Time) +
       "</td></tr>\n<tr><th>Station</th><td>" + HtmlEscape(R.Station) + "</td></tr>\n<tr><th>Device</th><td>product " +
       std::to_string(C.Product) + ", project " + std::to_string(C.Project) + ", firmware " + std::to_string(C.Major) +
       "." + std::to_string(C.Minor) + ", " + std::to_string(C.Tx) + " Tx x " + std::to_string(C.Rx) +
       " Rx</td></tr>\n<tr><th>Frames</th><td>" + std::to_string(R.Run.Figures.Frames) + " (missed " +
       std::to_string(R.Run.FramesMissed) + ")</td></tr>\n<tr><th>Limits</th><td>" + HtmlEscape(R.LimitsFile) +
       " (SHA-256 " + HtmlEscape(R.LimitsHash.substr(0, 16)) + "&hellip;)</td></tr>\n<tr><th>Run</th><td>" +
       HtmlEscape(R.RunId) + "</td></tr>\n</table>\n";
  H += "<h2>Tests</h2>\n<table><tr><th>Test</th><th>Result</th><th>Failures</th></tr>\n";
  for (int t = 0; t < kTestClasses; ++t) {
    const auto Test = static_cast<TTestClass>(t);
    const int Failures = V.FailuresPerTest[static_cast<size_t>(t)];
    // A test that did not run shows "not run" even when its failure count is nonzero.
    std::string Result = !V.Ran[static_cast<size_t>(t)] ? "not run" : Failures > 0 ? "FAIL" : "pass";
    // When the unit could not be tested and the test class at index 1 did not run, Identity shows
    // "does not fit" if the run itself had no error, since the verdict then came from judging.
    // Otherwise it shows "not run".
    if (Test == TTestClass::Identity && V.Outcome == TOutcome::CannotTest && !V.Ran[1])
      Result = R.Run.Error.empty() ? "does not fit" : "not run";
    H += "<tr><td>" + std::string(TestClassName(Test)) + "</td><td>" + Result + "</td><td>" + std::to_string(Failures) +
         "</td></tr>\n";
  }
  H += "</table>\n";
  // The matrix needs a chip read without error and at least one Tx row.
  if (R.Run.Error.empty() && C.Tx > 0) {
    H += "<h2>Channel matrix</h2>\n<p>Each channel: its mean count and its smallest margin to a limit (100 % in the "
         "middle of the limits, 0 % on a limit); failing channels are red and crossed out. Hover for every "
         "figure.</p>\n";
    H += MatrixSvg(R);
  }
  if (!V.Failures.empty()) {
    H += "<h2>Failures</h2>\n<table><tr><th>Test</th><th>What</th><th>Channel</th><th>Value</th><th>Limit</th></tr>\n";
    for (const TFailure& F : V.Failures)
      H += "<tr><td>" + std::string(TestClassName(F.Test)) + "</td><td>" + HtmlEscape(F.What) + "</td><td>" +
           ChannelText(F.Channel) + "</td><td>" + Num(F.Value, 3) + "</td><td>" + Num(F.Limit, 3) + "</td></tr>\n";
    H += "</table>\n";
  }
  // Keyed by the quantity's integer, so the rows come out in enum order. The pointers refer to
  // V.Measurements, which lives as long as R.
  std::map<int, const TMeasurement*> Tightest;
  for (const TMeasurement& M : V.Measurements) {
    const int Q = static_cast<int>(M.Quantity);
    const double Margin = RelativeMargin(M.Value, M.Limit);
    // Measurements without any limit have no margin and are left out.
    if (std::isnan(Margin)) continue;
    auto It = Tightest.find(Q);
    // On equal margins, the first measurement stays.
    if (It == Tightest.end() || Margin < RelativeMargin(It->second->Value, It->second->Limit)) Tightest[Q] = &M;
  }
  if (!Tightest.empty()) {
    H += "<h2>Smallest margin per quantity</h2>\n<table><tr><th>Quantity</th><th>Channel</th><th>Value</th><th>Min</th>"
         "<th>Max</th><th>Margin</th></tr>\n";
    for (const auto& [Q, M] : Tightest)
      H += "<tr><td>" + std::string(QuantityName(M->Quantity)) + "</td><td>" + ChannelText(M->Channel) + "</td><td>" +
           Num(M->Value) + "</td><td>" + Num(M->Limit.Min) + "</td><td>" + Num(M->Limit.Max) + "</td><td>" +
           Num(RelativeMargin(M->Value, M->Limit) * 100, 0) + " %</td></tr>\n";
    H += "</table>\n";
  }
  return H + "</body></html>\n";
}

std::string ReportTsv(const TUnitResult& R) {
  // margin_low is value minus min and margin_high is max minus value. A missing limit gives an
  // empty cell through Num.
  std::string T = "test\tquantity\tchannel\ttx\trx\tvalue\tmin\tmax\tmargin_low\tmargin_high\tpass\n";
  for (const TMeasurement& M : R.Verdict.Measurements)
    T += std::string(TestClassName(QuantityTest(M.Quantity))) + "\t" + QuantityName(M.Quantity) + "\t" +
         std::to_string(M.Channel) + "\t" + std::to_string(M.Channel / kLiveColumns) + "\t" +
         std::to_string(M.Channel % kLiveColumns) + "\t" + Num(M.Value, 3) + "\t" + Num(M.Limit.Min, 3) + "\t" +
         Num(M.Limit.Max, 3) + "\t" + Num(M.Value - M.Limit.Min, 3) + "\t" + Num(M.Limit.Max - M.Value, 3) + "\t" +
         (M.Pass ? "1" : "0") + "\n";
  // Non-quantity failures fill value, max (their limit) and margin_high (limit minus value), leave
  // min and margin_low empty, and always have pass 0. Unit-wide ones leave channel, tx and rx
  // empty.
  for (const TFailure& F : R.Verdict.Failures) {
    if (QuantityByName(F.What)) continue;
    T += std::string(TestClassName(F.Test)) + "\t" + F.What + "\t" + (F.Channel >= 0 ? std::to_string(F.Channel) : "") +
         "\t" + (F.Channel >= 0 ? std::to_string(F.Channel / kLiveColumns) : "") + "\t" +
         (F.Channel >= 0 ? std::to_string(F.Channel % kLiveColumns) : "") + "\t" + Num(F.Value, 0) + "\t\t" +
         Num(F.Limit, 0) + "\t\t" + Num(F.Limit - F.Value, 0) + "\t0\n";
  }
  return T;
}

bool WriteReport(const std::string& Folder, const TUnitResult& Result, std::string& Page, std::string& Error) {
  const QDir Dir(QString::fromStdString(Folder));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(Dir.absolutePath())) {
    Error = "The report folder " + Folder + " cannot be created.";
    return false;
  }
  const QString Stem = QString::fromStdString(FileStem(Result));
  // Page is set before writing, so it holds the path even when writing fails.
  Page = Dir.filePath(Stem + ".html").toStdString();
  // The && stops at the first failure: the TSV file is not written when the HTML file fails, and
  // Error holds the reason of whichever write failed.
  return WriteReportFile(Dir.filePath(Stem + ".html").toStdString(), ReportHtml(Result), Error) &&
         WriteReportFile(Dir.filePath(Stem + ".tsv").toStdString(), ReportTsv(Result), Error);
}
