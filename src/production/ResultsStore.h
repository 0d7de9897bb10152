#pragma once
// Every judged run is kept: a runs table (time, station, CT serial, unit ID, product, project,
// firmware, matrix, limits file and its hash, verdict, failed test) and a measurements table
// (per channel and quantity: value, limits, pass; the failures without a quantity, such as an
// ATI error or a touch during the idle frames, are rows too). Through Qt SQL:
//   - a local SQLite file (write-ahead log, so that the window can read while a check writes),
//     by default "results.sqlite" in the application data folder;
//   - with a postgresql:// address, a central server as well: each run goes to the local file
//     first, marked as waiting, and is then forwarded; while the server cannot be reached the
//     runs wait and go with the next run or Forward. A run carries a UUID that is unique on the
//     server, so a run that reached the server before its mark was cleared is not stored twice.
// Everything runs on the thread that made the store.

#include <string>

#include "production/ProductionRun.h"

class TResultsStore {
 public:
  TResultsStore();
  ~TResultsStore();
  TResultsStore(const TResultsStore&) = delete;
  TResultsStore& operator=(const TResultsStore&) = delete;

  // The default SQLite file in DataFolder.
  static std::string DefaultFile(const std::string& DataFolder);
  static bool IsServerAddress(const std::string& Target);

  // Target: an SQLite file, or a postgresql://USER[:PASSWORD]@HOST[:PORT]/DB address whose runs
  // wait in QueueFile (an SQLite file). False with the reason when the local file cannot be
  // opened; a server that cannot be reached is no error (the runs wait).
  bool Open(const std::string& Target, const std::string& QueueFile, std::string& Error);
  bool IsOpen() const { return FOpen; }
  const std::string& LocalFile() const { return FLocalFile; }

  // Keeps the run in the local file and, with a server, forwards every waiting run. False when
  // the run could not be kept.
  bool Store(const TUnitResult& Result, std::string& Error);
  // Forwards the waiting runs to the server; the number forwarded, or -1 (with Error) when the
  // server cannot be reached or refused a run.
  int Forward(std::string& Error);
  // Runs kept locally that wait for the server.
  int Waiting() const;

  // Today's figures (local time) of this station's runs with a verdict: runs, passed, failed,
  // units (distinct unit IDs) and the units whose first run today passed.
  struct TDayCounts {
    int Runs = 0;
    int Passed = 0;
    int Failed = 0;
    int Units = 0;
    int FirstPass = 0;
    double FirstPassYield() const { return Units > 0 ? static_cast<double>(FirstPass) / Units : 0; }
  };
  TDayCounts Today() const;

 private:
  bool ConnectServer(std::string& Error);
  void DisconnectServer();

  std::string FLocalName;  // Qt SQL connection names
  std::string FServerName;
  std::string FLocalFile;
  std::string FServerAddress;
  bool FOpen = false;
  bool FServerUp = false;
};
