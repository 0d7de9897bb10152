#pragma once
// The report of a unit's test for the people at the line and for the record: an HTML page with
// the verdict, a picture of the channel matrix (each channel coloured by its smallest margin to
// a limit, the failing channels crossed out, every figure with its limits in the channel's
// tooltip), the failures and the smallest margin of each quantity; and a tab-separated file of
// every measurement with its limits and margins.

#include <array>
#include <string>

#include "production/ProductionRun.h"

// The margin of Value inside Limit as a share of the limit's width (or of the one limit's size):
// 1 in the middle, 0 on a limit, below 0 outside; NaN without limits.
double RelativeMargin(double Value, const TRange& Limit);
// Per channel the smallest margin of its measurements (NaN: none), and whether it failed.
std::array<double, kLiveChannels> ChannelMargins(const TUnitResult& Result);
std::array<bool, kLiveChannels> FailingChannels(const TUnitResult& Result);
// The colour of a margin, "#rrggbb": green with room to spare, through yellow, to red on or over
// a limit; grey without a margin.
std::string MarginColour(double Margin);

// What the operator reads: "pass", "fail", "cannot test"; a failure's or quantity's name in plain
// words ("peak-to-peak noise" for peak_to_peak, "touch while idle" for touch); a test class
// capitalised ("Noise"); a channel as "Tx 6 Rx 2".
std::string OutcomeWord(TOutcome Outcome);
std::string WhatText(const std::string& What);
std::string TestWord(TTestClass Test);
std::string ChannelWords(int Channel);
// One failure for the operator: "peak-to-peak noise 25.3 on Tx 6 Rx 2 (limit 12)".
std::string FailureText(const TFailure& Failure);
// The channels that failed in Test, each counted once whatever failed on it.
int FailingChannelCount(const TVerdict& Verdict, TTestClass Test);
// The line under the verdict: its unit, the attempt ("attempt 2 of 3", "reject" after the last
// allowed one failed), and why: the failed test with its failing channels, or why the unit
// could not be tested.
std::string VerdictDetail(const TUnitResult& Result);

std::string ReportHtml(const TUnitResult& Result);
std::string ReportTsv(const TUnitResult& Result);
// Writes both into Folder (created when missing) as <unit or CT>-<time>.html and .tsv; false
// with the reason. Page gets the HTML file's path.
bool WriteReport(const std::string& Folder, const TUnitResult& Result, std::string& Page, std::string& Error);
