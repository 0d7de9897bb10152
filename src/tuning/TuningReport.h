#pragma once
// The report of a tuning, for the record and for whoever builds the next module: an HTML page
// with the verdict, maps of noise, signal, SNR (pass, warn, fail), the measured and the proposed
// touch thresholds over the channel matrix, the settings diff with the rule behind every value,
// and after a proof its result and each channel's margins; a tab-separated file with a row per
// channel in use (the columns of the headless JSON); and the rules the proposal followed. Every
// page carries the program's version. Headless (--report) and the "Tuning" window write it alike.

#include <optional>
#include <string>

#include "tuning/Tuner.h"

struct TTuningReportData {
  TTuningProposal Proposal;
  TChannelFlags Active{};
  std::string Verdict;    // tuned, proven, needs_attention or cannot_tune
  std::string Message;    // why it cannot tune, or what the proof found
  double MinSnr = 5;      // SNR below: fail; below twice this: warn
  bool Applied = false;
  std::optional<TTuningProof> Proof;  // once proven (or the proof failed)
  std::string RulesFile;  // empty: the built-in rules
  std::string RulesText;  // the rules as the file holds them
};

// The verdict of a tuning as it stands: cannot_tune, proven, needs_attention (weak or untouched
// channels, or a failed proof) or tuned.
std::string TuningVerdict(const TTuner& Tuner);
// What the report shows of Tuner now; RulesFile names the rules' file (empty: built in).
TTuningReportData TuningReportOf(const TTuner& Tuner, const std::string& RulesFile);

std::string TuningReportHtml(const TTuningReportData& Data);
std::string TuningReportTsv(const TTuningReportData& Data);
// Writes STEM.html, STEM.tsv and STEM-rules.txt into Folder (created when missing); false with
// the reason. Page gets the HTML file's path.
bool WriteTuningReport(const std::string& Folder, const TTuningReportData& Data, std::string& Page, std::string& Error,
                       const std::string& Stem = "tuning");
