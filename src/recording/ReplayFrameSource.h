#pragma once
// A recorded session as a frame source: its input reports go through the same receive path as a
// CT's (frame assembly, counter check, stream errors) and the frames on to the session, paced by
// their recorded times (scaled by a speed factor) or as fast as possible. Pause, resume and seek
// to a time. A stream definition recorded after the start is handed to the owner before the
// reports that follow it, and a recorded restart of the stream to the session (whose next frames
// settle as after any restart). Replaying allocates nothing per report.

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chip/FrameStream.h"
#include "recording/Recording.h"

class TReplayHidController;
class TVireloDevList;

class TReplayFrameSource : public IFrameSource {
public:
  TReplayFrameSource();
  ~TReplayFrameSource() override;
  TReplayFrameSource(const TReplayFrameSource&) = delete;
  TReplayFrameSource& operator=(const TReplayFrameSource&) = delete;

  // Reads the recording; false (Error says why) when it cannot be replayed at all.
  bool Open(const std::string& FileName, std::string& Error);
  // Takes a recording already read.
  void Open(TRecording Recording);
  const TRecording& Recording() const { return FRecording; }
  const TRecordingContext& Context() const { return FRecording.Context; }

  void Connect(THandlers Handlers) override;

  // Times scaled by Speed (1: as recorded); 0 or less: as fast as possible.
  void SetSpeed(double Speed);
  double Speed() const { return FSpeed; }
  void Play();
  void Pause();
  bool Playing() const { return FPlaying; }
  bool Finished() const { return FNext >= FRecording.Events.size(); }
  // Goes on from the first report at or after Seconds (from the recording's start). Not from
  // within a frame handler: pause there and seek afterwards.
  void Seek(double Seconds);
  // The recorded time of the next report, in seconds.
  double Position() const;

  // Hands on every event up to the end at once (for analyses and benchmarks); the end handlers
  // run as after paced playing.
  void RunToEnd();

  // The stream definition from now on (called at Play and Seek with the one in force, and at
  // each recorded change).
  std::function<void(const TRecordedStream& Stream)> OnStream;
  // The replay reached the end of the recording, or stopped at a fault; Message then names the line.
  std::function<void(const std::string& Message)> OnEnd;

private:
  void Tick();
  // Hands on events while their time has come (all when UntilUs is the maximum), at most Max.
  void Deliver(uint64_t UntilUs, size_t Max);
  void Step(const TRecordedEvent& Event);
  void ApplyStream(const TRecordedStream& Stream);
  void ResetAssembly();
  const TRecordedStream& StreamAt(size_t Event) const;
  uint64_t NowUs() const;
  void Ended();

  TRecording FRecording;
  std::unique_ptr<TReplayHidController> FController;
  std::unique_ptr<TVireloDevList> FList;
  THandlers FHandlers;
  QTimer FTimer;
  TRecordedStream FStream;
  double FSpeed = 1;
  bool FPlaying = false;
  bool FHalted = false;  // Pause was called while events were being handed on
  bool FEnded = false;
  bool FStreamApplied = false;
  size_t FNext = 0;           // the next event
  uint64_t FOriginUs = 0;     // recorded time at FWallStartUs
  uint64_t FWallStartUs = 0;  // steady clock when playing (re)started
};
