/*
 * Puts a recording's context into a main form so that its session shows recorded frames instead of
 * a chip's. BeginReplay resolves the session's registers, sets the CT ID and device, switches the
 * frame source to the replay, loads the recorded settings image and then applies the recorded
 * stream. If that stream does not fit, it returns the session to the CT's frames. EndReplay pauses
 * the replay and returns the session to the CT.
 */
#include "app/ReplayContext.h"

#include <algorithm>

#include "chip/LongReadCollector.h"

bool BeginReplay(TMainForm& Form, TReplayFrameSource& Replay, std::string& Error) {
  TSession& Session = Form.Session;
  if (!Session.ResolveSessionRegisters()) {
    Error = "The memory map lacks registers that the replay needs.";
    return false;
  }
  const TRecordingContext& Context = Replay.Context();
  Session.CTIDSpin = Context.CtID;
  Session.Firmware.Device = {Context.DeviceName, Context.ProductNumber, Context.ProjectNumber, Context.MajorVersion,
                             Context.MinorVersion};
  // From here on nothing reaches a chip: the image is shown as if just read.
  Session.SetFrameSource(Replay);
  // A settings image shorter than kSettingsImageLength is ignored, and the session keeps the
  // settings it already had.
  if (Context.Settings.size() >= static_cast<size_t>(kSettingsImageLength)) {
    std::copy_n(Context.Settings.begin(), kSettingsImageLength, Session.Transfer.FAllNonVol.begin());
    Session.Transfer.UpdateAllVol();
  }
  if (ApplyRecordedStream(Form, Context.Stream, Error)) return true;
  // The stream does not fit, so the frame source set above is undone and the session no longer
  // reads the replay.
  Session.UseCtFrames();
  return false;
}

bool ApplyRecordedStream(TMainForm& Form, const TRecordedStream& Stream, std::string& Error) {
  Form.Session.SetMaxMultiTouches(Stream.TouchPoints);
  Form.SettingsForm.SetStreamingSetup(Stream.Options);
  Form.SettingsForm.AcceptStreamingSetup();
  Form.SettingsForm.SetupStreaming();
  const TStreamLayout& Layout = Form.Session.Settings().StreamLayout();
  if (Layout.FStreamLength == Stream.FrameLength && Layout.NoOfAdrChanges == Stream.Entries) return true;
  Error = "The recorded stream definition (" + std::to_string(Stream.FrameLength) +
          " bytes a frame) does not fit this program's memory map (" + std::to_string(Layout.FStreamLength) +
          " bytes); the replay stops.";
  return false;
}

void EndReplay(TMainForm& Form, TReplayFrameSource& Replay) {
  Replay.Pause();
  // Only a session that is still replaying is switched back; a BeginReplay that failed has already
  // done so.
  if (Form.Session.Replaying()) Form.Session.UseCtFrames();
}
