#pragma once
// A recording's context put into the main window's logic in place of a start sequence: the
// registers resolved from the memory map, the CT's ID, the controller, the settings image and
// the stream definition; the session then takes its frames from the replay, and nothing is sent
// to the chip.

#include <string>

#include "mainform/MainUnit.h"
#include "recording/ReplayFrameSource.h"

// False with the reason in Error when the recording does not fit this program (its memory map).
bool BeginReplay(TMainForm& Form, TReplayFrameSource& Replay, std::string& Error);
// The settings window's stream options and touch points become the recorded ones; false when
// the definition built from them does not give the recorded frame length.
bool ApplyRecordedStream(TMainForm& Form, const TRecordedStream& Stream, std::string& Error);
// The session goes back to the selected CT's stream.
void EndReplay(TMainForm& Form, TReplayFrameSource& Replay);
