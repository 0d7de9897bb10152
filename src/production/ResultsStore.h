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
//     The address may carry TLS options (?sslmode=verify-full&sslrootcert=FILE, sslcert, sslkey,
//     sslcrl, connect_timeout) but never a password: the client library takes it from the
//     PostgreSQL password file (~/.pgpass, PGPASSFILE) or PGPASSWORD; it is never printed or kept.
// Each run also adds its measured values to per-channel statistics (channel_stats: count, sum,
// sum of squares per day, station, limits and quantity), from which the line report works out
// capability without reading every measurement. An older file gains the new columns and
// statistics when opened.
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
  // What is wrong with a server address (not one, a password in it, an option not passed on);
  // empty when it is fine. Never repeats the address.
  static std::string ServerAddressError(const std::string& Address);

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
  // The attempt number the next judged run of UnitId gets: 1 + its judged runs so far (on the
  // server when one is configured and connected, else in the local file).
  int NextAttempt(const std::string& UnitId);
  // The Qt SQL connection to read the line's runs from: the server when one is configured (empty
  // with Error when it cannot be reached), else the local file.
  std::string ReadConnection(std::string& Error);

  // Today's figures (local time) of this station's runs with a verdict: runs, passed, failed,
  // units (distinct unit IDs) and the units whose first run today passed; from the central
  // server when one is configured and connected, else from the local file.
  struct TDayCounts {
    int Runs = 0;
    int Passed = 0;
    int Failed = 0;
    int Units = 0;
    int FirstPass = 0;
    bool FromServer = false;
    double FirstPassYield() const { return Units > 0 ? static_cast<double>(FirstPass) / Units : 0; }
  };
  TDayCounts Today();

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
