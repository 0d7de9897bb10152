#pragma once
// What the channel-matrix view shows, as the main window's controls and the settings window's
// channel grid choose it. The main window fills one TViewOptions and keeps it up to date; the
// view reads it on every Redraw and every render, and never writes it.

#include <array>
#include <cstdint>
#include <string>

#include "common/ControlStates.h"
#include "chip/LiveData.h"

// The side of the matrix the camera looks from.
enum class TViewDirection { vdNorth, vdSouth, vdEast, vdWest };

// The items of the "Text Display" radio group, in order.
enum class TTextDisplay { None, Counts, References, CountsAndReferences, ColRow, Deltas };

// The drawing radio buttons: "Drawing Disabled", "Line Draw", "Indicators", "Relative".
enum class TDrawMode { Disabled, LineDraw, Indicators, Relative };

// The corner of the trackpad that is (0,0): the settings window's LTCheck, RTCheck, LBCheck, RBCheck.
enum class TOriginCorner { LeftTop, RightTop, LeftBottom, RightBottom };

// The rotate buttons "<--" (FlipLeftButton) and "-->" (FlipRightButton).
enum class TRotateButton { FlipLeft, FlipRight };

// Which blocks the current stream definition carries (the settings window's active flags), and
// whether the stream runs.
struct TStreamedBlocks {
  bool Streaming = false;
  bool Counts = false;      // CSActive
  bool References = false;  // LTAActive
  bool Deltas = false;      // DeltaActive
  bool Prox = false;        // ProxActive
  bool Touch = false;       // TouchActive
};

// The settings window's channel grid as the view reads it.
struct TChannelGridState {
  std::array<bool, kLiveChannels> GridSelect{};
  std::array<bool, kLiveChannels> GridFinalDisabled{};
  std::array<std::string, kLiveChannels> GridRowCol;  // "Tx,Rx"
  std::array<std::string, kLiveChannels> GridColRow;  // "Rx,Tx"

  TChannelGridState();
};

// The noise display of the view: each tile coloured by a figure of the noise analysis against
// two thresholds, the figure as its text (in place of the text display).
enum class TNoiseDisplay { Off, Noise, SNR };
struct TNoiseView {
  TNoiseDisplay Mode = TNoiseDisplay::Off;
  std::array<float, kLiveChannels> Value{};  // peak-to-peak noise or SNR
  std::array<bool, kLiveChannels> Known{};   // the channel has the figure
  // Noise: good up to Good, fair up to Poor, poor above. SNR: good from Good, fair from Poor,
  // poor below.
  float Good = 0;
  float Poor = 0;
  static constexpr float kNoiseGood = 5, kNoisePoor = 10, kSNRGood = 10, kSNRPoor = 5;
};

struct TViewOptions {
  // Channel tiles and texts.
  bool FDoText = false;    // a text display other than "None"
  bool FDoLTA = false;     // two-line texts ("Counts && References")
  bool FDoHeight = false;  // tile heights follow the values (3D display)
  bool FDoProx = true;
  bool FDoTouch = true;
  bool ShowSelectedChannels = true;
  TTextDisplay TextDisplay = TTextDisplay::None;
  TStreamedBlocks Streamed;
  TChannelGridState Grid;
  TNoiseView Noise;

  // Display and camera.
  bool Display3D = false;           // Dis2D3DRadio item 0
  bool HideChannels = false;        // HideChCheck
  bool GestureDemoRunning = false;

  // Overlay.
  int FMaxTxs = kLiveRows;
  int FMaxRxs = kLiveColumns;
  TDrawMode DrawMode = TDrawMode::Disabled;
  bool DiamondGrid = false;         // DiamondCheck
  bool ActiveArea = false;          // ActiveAreaCheck
  bool FullCanvas = false;          // FullCanvCheck
  bool TouchStrength = false;       // TouchStrengthCheck: line width follows the touch strength
  TOriginCorner Origin = TOriginCorner::LeftTop;
  int MaxMultiTouches = 2;
  std::array<TRGB, kLivePoints> DrawColor{{{0, 193, 0}, {2, 116, 230}, {255, 0, 128}, {192, 192, 192}, {128, 0, 255}}};
};
