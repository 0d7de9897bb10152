/*
 * Splits one HID layer into views, one per serial number. Each view lists and checks out only
 * devices with its serial, while the split installs the layer's data, device-change and arrival
 * handlers once and fans each call out to the views. Wake fd, dispatch and drop count are the
 * layer's own, shared by all views.
 */
#include "link/HidControllerSplit.h"

#include <algorithm>

class THidControllerSplit::TView : public THidController {
 public:
  TView(THidController& Layer, std::string Serial) : FLayer(Layer), FSerial(std::move(Serial)) {}

  void Enumerate(const std::function<bool(const THidDeviceInfo& Info, int Index)>& Callback) override {
    // Counts only matching devices, so for layer devices A (serial x), B (y), C (x) the view for x
    // sees A as 0 and C as 1.
    int Index = 0;
    FLayer.Enumerate([&](const THidDeviceInfo& Info, int) {
      // Returning true keeps the layer's walk going past devices of other serials.
      if (Info.SerialNumber != FSerial) return true;
      return Callback(Info, Index++);
    });
  }
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override {
    if (Info.SerialNumber != FSerial) return nullptr;
    return FLayer.CheckOut(Info);
  }
  void SetDeviceChangeHandler(std::function<void()> Handler) override { Change = std::move(Handler); }
  void SetArrivalHandler(std::function<void()> Handler) override { Arrival = std::move(Handler); }
  void SetDataHandler(THidDataHandler Handler) override { Data = std::move(Handler); }
  void DeviceChange() override {
    if (Change) Change();
  }
  // Drives the shared layer, so dispatching through any view delivers to every view.
  void DispatchPending() override { FLayer.DispatchPending(); }
  int WakeFd() const override { return FLayer.WakeFd(); }
  uint64_t DroppedReports() const override { return FLayer.DroppedReports(); }

  // A report of Device goes to the view of its serial number (the only one that checks it out).
  bool Owns(const THidDevice& Device) const { return Device.SerialNumber() == FSerial; }

  std::function<void()> Change, Arrival;
  THidDataHandler Data;

 private:
  THidController& FLayer;
  std::string FSerial;
};

THidControllerSplit::THidControllerSplit(THidController& Layer) : FLayer(Layer) {
  FLayer.SetDataHandler([this](THidDevice& Device, uint8_t ReportID, const uint8_t* Data, uint16_t Size) {
    for (const auto& View : FViews)
      if (View->Data && View->Owns(Device)) View->Data(Device, ReportID, Data, Size);
  });
  FLayer.SetDeviceChangeHandler([this] {
    // Re-reads the size each step, so a view added by a handler is also called in this pass.
    for (size_t i = 0; i < FViews.size(); ++i)
      if (FViews[i]->Change) FViews[i]->Change();
  });
  FLayer.SetArrivalHandler([this] {
    for (size_t i = 0; i < FViews.size(); ++i)
      if (FViews[i]->Arrival) FViews[i]->Arrival();
  });
}

THidControllerSplit::~THidControllerSplit() {
  // Empty handlers stop the layer from calling lambdas that capture this split after it is gone.
  FLayer.SetDataHandler({});
  FLayer.SetDeviceChangeHandler({});
  FLayer.SetArrivalHandler({});
}

THidController& THidControllerSplit::View(const std::string& SerialNumber) {
  FViews.push_back(std::make_unique<TView>(FLayer, SerialNumber));
  return *FViews.back();
}

void THidControllerSplit::Drop(THidController& View) {
  // Destroys the view; the reference View returned must not be used afterwards.
  std::erase_if(FViews, [&View](const std::unique_ptr<TView>& V) { return V.get() == &View; });
}
