/*
 * Builds the tuning report. TuningReportOf snapshots a tuner's proposal, active channels, verdict,
 * message, proof and rules text into one TTuningReportData; TuningReportTsv and TuningReportHtml
 * render only that data. The HTML page shows a header table, problems, one channel-matrix map per
 * figure (cells coloured by SNR class, status or proof margin), the settings diff and the rules.
 * WriteTuningReport creates the folder and writes the HTML page, the TSV table and the rules text,
 * all under one file stem.
 */
#include "tuning/TuningReport.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/ReportFiles.h"

namespace {

constexpr const char* kPass = "#78c878";
constexpr const char* kWarn = "#f0d25a";
constexpr const char* kFail = "#e66e64";
constexpr const char* kNone = "#e1e1e1";

size_t At(int Channel) { return static_cast<size_t>(Channel); }

// Absent or non-finite values give an empty string, which leaves a TSV cell blank and lets the
// maps show "-".
std::string Num(const std::optional<double>& Value, int Decimals) {
  if (!Value || !std::isfinite(*Value)) return "";
  char Text[48];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, *Value);
  return Text;
}

std::optional<double> Whole(const std::optional<int>& Value) {
  return Value ? std::optional<double>(*Value) : std::nullopt;
}

// Prox is one global threshold, so this delta (gain times the proposed byte) is the same in every
// row. It is absent when no prox gain was measured.
std::optional<double> ProxOn(const TTuningProposal& P) {
  return P.ProxGain ? std::optional<double>(*P.ProxGain * P.Proposed.Prox) : std::nullopt;
}

// Joins channel names with ", ", and an empty list reads "none".
std::string Names(const std::vector<int>& Channels) {
  std::string Text;
  for (int c : Channels) Text += (Text.empty() ? "" : ", ") + ChannelName(c);
  return Text.empty() ? "none" : Text;
}

struct TCell {
  std::string Text;
  const char* Colour = kNone;
};

// A map of the channel matrix: one cell per channel in use, its tooltip the channel's reason.
template <typename TFill>
std::string Map(const TTuningReportData& D, const std::string& Title, TFill Fill) {
  // The map spans only the rows and columns that the active channels reach, but channel numbers
  // step by kLiveColumns per Tx row, so a cell's channel is t * kLiveColumns + r.
  const auto [Rows, Columns] = SpanOf(D.Active);
  std::string H = "<div class=\"map\"><h3>" + HtmlEscape(Title) + "</h3>\n<table class=\"matrix\"><tr><th></th>";
  for (int r = 0; r < Columns; ++r) H += "<th>Rx" + std::to_string(r) + "</th>";
  H += "</tr>\n";
  for (int t = 0; t < Rows; ++t) {
    H += "<tr><th>Tx" + std::to_string(t) + "</th>";
    for (int r = 0; r < Columns; ++r) {
      const int c = t * kLiveColumns + r;
      // Inactive channels inside the span stay as blank cells, so the grid keeps its shape.
      if (!D.Active[At(c)]) {
        H += "<td></td>";
        continue;
      }
      const TCell Cell = Fill(D.Proposal.Channels[At(c)]);
      // Both the tooltip (the channel's reason) and the cell text are escaped.
      H += "<td style=\"background:" + std::string(Cell.Colour) + "\" title=\"" +
           HtmlEscape(ChannelName(c) + ": " + D.Proposal.Channels[At(c)].Reason) + "\">" + HtmlEscape(Cell.Text) +
           "</td>";
    }
    H += "</tr>\n";
  }
  return H + "</table></div>\n";
}

const char* SnrColour(const std::optional<double>& Snr, double MinSnr) {
  switch (ClassifySnr(Snr, MinSnr)) {
    case TSnrClass::Fail: return kFail;
    case TSnrClass::Warn: return kWarn;
    case TSnrClass::Pass: return kPass;
    case TSnrClass::Unknown: break;
  }
  return kNone;
}

const char* MarginColour(const std::optional<double>& Margin) {
  // A margin of zero or less is red, any positive margin green, and a missing one grey.
  return !Margin ? kNone : *Margin <= 0 ? kFail : kPass;
}

}  // namespace

// CannotTune always wins, and a failed proof always needs attention. Otherwise any weak or
// untouched channel turns "proven" or "tuned" into "needs_attention".
std::string TuningVerdict(const TTuner& Tuner) {
  const TTuningProposal& P = Tuner.Proposal();
  const TTuneStep Step = Tuner.Step();
  if (Step == TTuneStep::CannotTune) return "cannot_tune";
  const bool Attention = !P.Weak.empty() || !P.Untouched.empty();
  if (Step == TTuneStep::ProofFailed) return "needs_attention";
  if (Step == TTuneStep::Proven) return Attention ? "needs_attention" : "proven";
  return Attention ? "needs_attention" : "tuned";
}

TTuningReportData TuningReportOf(const TTuner& Tuner, const std::string& RulesFile) {
  TTuningReportData D;
  D.Proposal = Tuner.Proposal();
  D.Active = Tuner.Active();
  D.Verdict = TuningVerdict(Tuner);
  D.Message = Tuner.Message();
  D.MinSnr = Tuner.Rules.MinSnr;
  D.Applied = Tuner.Applied();
  // The proof is copied only once the tuner has proven or failed a proof.
  if (Tuner.Step() == TTuneStep::Proven || Tuner.Step() == TTuneStep::ProofFailed) D.Proof = Tuner.Proof();
  D.RulesFile = RulesFile;
  // A missing, unreadable or empty rules file leaves RulesText empty, so the next line falls back
  // to the tuner's rules as text.
  if (!RulesFile.empty()) {
    std::ifstream In(RulesFile);
    std::ostringstream Text;
    Text << In.rdbuf();
    D.RulesText = Text.str();
  }
  if (D.RulesText.empty()) D.RulesText = Tuner.Rules.Text();
  return D;
}

std::string TuningReportTsv(const TTuningReportData& D) {
  const TTuningProposal& P = D.Proposal;
  std::string T =
      "channel\ttx\trx\tnoise_pp\tnoise_rms\tsignal\tsnr\tprox_on\ttouch_on\ttouch_off\tmeasured_prox_on\t"
      "measured_touch_on\tmeasured_touch_off\tidle_prox_frames\tidle_touch_frames\tadjust\tstatus\treason";
  // The proof columns appear in both the header and each row, or in neither, so the columns stay
  // aligned.
  if (D.Proof) T += "\tthreshold_margin\tsignal_margin";
  T += "\n";
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!D.Active[At(c)]) continue;
    const TTunedChannel& Ch = P.Channels[At(c)];
    std::string Reason = Ch.Reason;
    // Tabs and newlines in the reason become spaces, so each channel stays one line with a fixed
    // number of columns.
    for (char& k : Reason)
      if (k == '\t' || k == '\n') k = ' ';
    // prox_on, touch_on and touch_off are the deltas the proposed settings give; the measured_
    // columns are the deltas the chip's current settings showed.
    T += std::to_string(c) + "\t" + std::to_string(Ch.Tx()) + "\t" + std::to_string(Ch.Rx()) + "\t" +
         std::to_string(Ch.NoisePP) + "\t" + Num(Ch.NoiseRms, 2) + "\t" + Num(Whole(Ch.Signal), 0) + "\t" +
         Num(Ch.Snr, 2) + "\t" + Num(ProxOn(P), 2) + "\t" + Num(Ch.ProposedTouchOn, 2) + "\t" +
         Num(Ch.ProposedTouchOff, 2) + "\t" + Num(Ch.ProxOn, 2) + "\t" + Num(Ch.TouchOn, 2) + "\t" +
         Num(Ch.TouchOff, 2) + "\t" + std::to_string(Ch.IdleProxFrames) + "\t" + std::to_string(Ch.IdleTouchFrames) +
         "\t" + std::to_string(Ch.Adjust) + "\t" + ChannelStatusName(Ch.Status) + "\t" + Reason;
    if (D.Proof)
      T += "\t" + Num(D.Proof->ThresholdMargin[At(c)], 2) + "\t" + Num(D.Proof->SignalMargin[At(c)], 2);
    T += "\n";
  }
  return T;
}

std::string TuningReportHtml(const TTuningReportData& D) {
  const TTuningProposal& P = D.Proposal;
  // Any verdict outside the three known ones is shown as CANNOT TUNE in red.
  const std::string Word = D.Verdict == "proven"            ? "PROVEN"
                           : D.Verdict == "tuned"           ? "TUNED"
                           : D.Verdict == "needs_attention" ? "NEEDS ATTENTION"
                                                            : "CANNOT TUNE";
  const std::string Colour = D.Verdict == "proven" || D.Verdict == "tuned" ? "#2e7d32"
                             : D.Verdict == "needs_attention"             ? "#b26a00"
                                                                          : "#c62828";
  const auto [Rows, Columns] = SpanOf(D.Active);
  std::string H =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tuning: " + HtmlEscape(Word) +
      "</title>\n<style>body{font-family:sans-serif;margin:24px}td,th{padding:2px 8px;text-align:left}"
      "table{border-collapse:collapse}table.matrix td{text-align:center;min-width:34px;border:1px solid #999}"
      "div.map{display:inline-block;vertical-align:top;margin:0 24px 16px 0}pre{background:#f3f3f3;padding:8px}"
      "</style></head><body>\n";
  H += "<h1 style=\"color:" + Colour + ";font-size:40px;margin:0\">" + Word + "</h1>\n";
  if (!D.Message.empty()) H += "<p>" + HtmlEscape(D.Message) + "</p>\n";
  // The time is the moment of rendering, in UTC, not the time of the captures.
  H += "<table>\n<tr><th>Program</th><td>" + HtmlEscape(ProgramVersion()) + "</td></tr>\n<tr><th>Time (UTC)</th><td>" +
       QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + "</td></tr>\n<tr><th>Channels</th><td>" +
       std::to_string(Rows) + " Tx x " + std::to_string(Columns) + " Rx</td></tr>\n<tr><th>Weak channels</th><td>" +
       HtmlEscape(Names(P.Weak)) + "</td></tr>\n<tr><th>Not touched</th><td>" + HtmlEscape(Names(P.Untouched)) +
       "</td></tr>\n<tr><th>Applied</th><td>" + (D.Applied ? "yes" : "no") + "</td></tr>\n";
  if (D.Proof)
    H += "<tr><th>Proof</th><td>" + std::string(D.Proof->Passed ? "passed" : "failed") +
         "</td></tr>\n<tr><th>Bits at rest</th><td>" + HtmlEscape(Names(D.Proof->FalseTouches)) +
         "</td></tr>\n<tr><th>No touch</th><td>" + HtmlEscape(Names(D.Proof->Missed)) + "</td></tr>\n";
  H += "</table>\n";
  if (!P.Problems.empty()) {
    H += "<h2>Problems</h2>\n<ul>\n";
    for (const std::string& Problem : P.Problems) H += "<li>" + HtmlEscape(Problem) + "</li>\n";
    H += "</ul>\n";
  }

  H += "<h2>Channels</h2>\n<p>SNR: green at twice the minimum (" + Num(D.MinSnr, 1) +
       ") or more, yellow above the minimum, red below it. Hover a channel for the rule behind it.</p>\n";
  // The maps appear in this order: noise, signal, SNR, measured threshold, proposed threshold.
  // Signal is red where the sweep gave none.
  H += Map(D, "Noise (p-p counts)", [](const TTunedChannel& Ch) { return TCell{std::to_string(Ch.NoisePP), kNone}; });
  H += Map(D, "Signal (counts)", [](const TTunedChannel& Ch) {
    return Ch.Signal ? TCell{std::to_string(*Ch.Signal), kPass} : TCell{"-", kFail};
  });
  H += Map(D, "SNR", [&D](const TTunedChannel& Ch) {
    return TCell{Ch.Snr ? Num(Ch.Snr, 1) : "-", SnrColour(Ch.Snr, D.MinSnr)};
  });
  H += Map(D, "Effective touch threshold, measured (counts)", [](const TTunedChannel& Ch) {
    return TCell{Ch.TouchOn ? Num(Ch.TouchOn, 0) : "-", kNone};
  });
  H += Map(D, "Proposed touch threshold (counts)", [](const TTunedChannel& Ch) {
    // Proposed thresholds are green for tuned channels, red for weak ones and grey otherwise.
    return TCell{Ch.ProposedTouchOn ? Num(Ch.ProposedTouchOn, 0) : "-",
                 Ch.Status == TChannelStatus::Tuned  ? kPass
                 : Ch.Status == TChannelStatus::Weak ? kFail
                                                     : kNone};
  });
  if (D.Proof) {
    const TTuningProof& Proof = *D.Proof;
    H += "<h2>Proof margins</h2>\n<p>Threshold margin: the lowest threshold (prox or touch clear) minus the noise peak at "
         "rest; signal margin: the signal minus the touch set threshold; in counts.</p>\n";
    H += Map(D, "Threshold margin (counts)", [&Proof](const TTunedChannel& Ch) {
      const auto& M = Proof.ThresholdMargin[At(Ch.Channel)];
      return TCell{M ? Num(M, 0) : "-", MarginColour(M)};
    });
    H += Map(D, "Signal margin (counts)", [&Proof](const TTunedChannel& Ch) {
      const auto& M = Proof.SignalMargin[At(Ch.Channel)];
      return TCell{M ? Num(M, 0) : "-", MarginColour(M)};
    });
  }

  H += "<h2>Settings diff</h2>\n";
  // An empty diff means that the proposal changes nothing on the chip.
  if (P.Diff.empty()) {
    H += "<p>Nothing to change.</p>\n";
  } else {
    H += "<table><tr><th>Setting</th><th>From</th><th>To</th><th>Accepted</th><th>Reason</th></tr>\n";
    for (const TDiffRow& Row : P.Diff)
      H += "<tr><td>" + HtmlEscape(Row.Setting) + "</td><td>" + std::to_string(Row.ChipValue) + "</td><td>" +
           std::to_string(Row.Proposed) + "</td><td>" + (Row.Accepted ? "yes" : "no") + "</td><td>" +
           HtmlEscape(Row.Reason) + "</td></tr>\n";
    H += "</table>\n";
  }
  H += "<h2>Rules</h2>\n<p>" + HtmlEscape(D.RulesFile.empty() ? std::string("The built-in rules.") : D.RulesFile) +
       "</p>\n<pre>" + HtmlEscape(D.RulesText) + "</pre>\n";
  return H + "</body></html>\n";
}

bool WriteTuningReport(const std::string& Folder, const TTuningReportData& Data, std::string& Page, std::string& Error,
                       const std::string& Stem) {
  const QDir Dir(QString::fromStdString(Folder));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(Dir.absolutePath())) {
    Error = "The report folder " + Folder + " cannot be created.";
    return false;
  }
  const QString Name = QString::fromStdString(Stem);
  // Page is set before any write, so the caller has the page's path even when a write fails.
  Page = Dir.filePath(Name + ".html").toStdString();
  // The writes run in order and stop at the first failure, which leaves its message in Error.
  return WriteReportFile(Page, TuningReportHtml(Data), Error) &&
         WriteReportFile(Dir.filePath(Name + ".tsv").toStdString(), TuningReportTsv(Data), Error) &&
         WriteReportFile(Dir.filePath(Name + "-rules.txt").toStdString(), Data.RulesText, Error);
}
