#pragma once
// One HID layer shared by several device lists, each of which sees one device alone: the
// station that tests several CTs at once runs one session per CT, and each session's device
// list takes the layer's handlers for itself. The split holds the layer's handlers and hands
// each view what belongs to it: the enumeration of its own device (by serial number), the input
// reports of the objects it checked out, and every plug notification. Everything runs on the
// thread that calls DispatchPending, as the layer's handlers do (HidLayer.h).

#include <memory>
#include <string>
#include <vector>

#include "link/HidLayer.h"

class THidControllerSplit {
 public:
  // Layer must outlive the split and its views.
  explicit THidControllerSplit(THidController& Layer);
  ~THidControllerSplit();
  THidControllerSplit(const THidControllerSplit&) = delete;
  THidControllerSplit& operator=(const THidControllerSplit&) = delete;

  // A layer that shows only the device with this serial number; owned by the split.
  THidController& View(const std::string& SerialNumber);
  // Ends a view: its device list must be gone.
  void Drop(THidController& View);
  THidController& Layer() { return FLayer; }

 private:
  class TView;
  THidController& FLayer;
  std::vector<std::unique_ptr<TView>> FViews;
};
