/*
 * Builds the static tables behind the settings model: for each settings group, a descriptor with
 * its entry count, storage type, the names of its current and baseline arrays, changed flag and
 * Get/Set operations, its chip address ranges, and one field record per control. A field record
 * maps a control to a whole entry, a bit range of an entry, or a high/low pair of entries. The
 * small builders in the first anonymous namespace make field records and the per-group functions
 * assemble them. BuildDescriptors lists the groups in the same order as AllSettingsGroups, and
 * GroupDescriptor indexes that list by enum value. The file also fixes the undo and image-apply
 * group orders, the variant and enable rules for controls, and DisplayText, which formats a raw
 * value for the label beside some spins.
 */
#include "chip/SettingsTables.h"

#include <charconv>
#include <cmath>

namespace {

using enum TFieldKind;
using enum TControlKind;
using enum TVariantRule;

// ---- Field builders -------------------------------------------------------------------------

TSettingsField Check(int Entry, int Bit, std::string Control, std::string Caption, int Initial,
                     std::string Meaning) {
  // A one-bit check box: BitCount 1 and range 0-1, so the check state is the bit's value.
  return {.Entry = Entry, .Kind = Bits, .BitLow = Bit, .BitCount = 1, .Control = std::move(Control),
          .ControlKind = CheckBox, .Min = 0, .Max = 1, .Initial = Initial, .Meaning = std::move(Meaning),
          .Caption = std::move(Caption)};
}

TSettingsField Spin(int Entry, std::string Control, int Min, int Max, int Initial, std::string Caption,
                    std::string Meaning, std::string Unit = {}) {
  // Kind Value with no bit range means the spin edits the entry as a whole number; Unit stays
  // empty unless given.
  return {.Entry = Entry, .Kind = Value, .Control = std::move(Control), .ControlKind = SpinEdit,
          .Min = Min, .Max = Max, .Initial = Initial, .Meaning = std::move(Meaning),
          .Caption = std::move(Caption), .Unit = std::move(Unit)};
}

// A 16-bit value in entries Entry (high) and Entry + 1 (low).
TSettingsField Spin16(int Entry, std::string Control, int Min, int Max, int Initial, std::string Caption,
                      std::string Meaning, std::string Unit = {}) {
  // Built through Spin so range, captions and unit are shared; only the kind changes afterwards.
  TSettingsField f = Spin(Entry, std::move(Control), Min, Max, Initial, std::move(Caption),
                          std::move(Meaning), std::move(Unit));
  // Pair16 makes the value span Entry and Entry + 1, which lets Max reach 65535 while each entry
  // stays a byte.
  f.Kind = Pair16;
  return f;
}

// A combo box or radio group whose item index is a bit field.
TSettingsField Choice(int Entry, int BitLow, int BitCount, TControlKind Kind, std::string Control,
                      std::vector<std::string> Items, std::string Caption, std::string Meaning) {
  // The highest item index, e.g. the five mode items of ModeRadio give Max 4; an empty list would
  // give -1.
  const int max = static_cast<int>(Items.size()) - 1;
  // Initial 0 selects the first item; CountCombo and the grid-map combos in ChannelFields
  // overwrite it afterwards.
  return {.Entry = Entry, .Kind = Bits, .BitLow = BitLow, .BitCount = BitCount, .Control = std::move(Control),
          .ControlKind = Kind, .Min = 0, .Max = max, .Initial = 0, .Meaning = std::move(Meaning),
          .Caption = std::move(Caption), .Items = std::move(Items)};
}

TSettingsField CommandBit(int Entry, int Bit, std::string Button, std::string Caption, std::string Meaning) {
  // Kind Command with a Button control marks a bit that is set by a button press rather than shown
  // as a setting; Initial is not given here, so it keeps the field's default.
  return {.Entry = Entry, .Kind = Command, .BitLow = Bit, .BitCount = 1, .Control = std::move(Button),
          .ControlKind = TControlKind::Button, .Min = 0, .Max = 1, .Meaning = std::move(Meaning),
          .Caption = std::move(Caption)};
}

TSettingsField KeptEntry(int Entry, std::string Meaning) {
  // No control and no range: the entry is carried but not edited. The Meaning texts used with it
  // state that the entry is written back as read.
  return {.Entry = Entry, .Kind = Kept, .Meaning = std::move(Meaning)};
}

// These modifiers take the field by value and return the changed copy, so they nest, e.g.
// HiddenControl(WholeEntry(Check(...))). Track names the slider that moves with the spin.
TSettingsField Tracked(TSettingsField f, std::string Track) {
  f.Track = std::move(Track);
  return f;
}

TSettingsField Labelled(TSettingsField f, TDisplay Display, std::string Label) {
  // Display selects the DisplayText format; Label names the control that shows the formatted
  // value.
  f.Display = Display;
  f.Label = std::move(Label);
  return f;
}

TSettingsField ForVariant(TSettingsField f, TVariantRule Rule) {
  // Rule is tested with RuleApplies against the current chip variant.
  f.Variant = Rule;
  return f;
}

// The control's value is the whole entry rather than a bit field of it.
TSettingsField WholeEntry(TSettingsField f) {
  // BitCount 0 marks that no bit field is used. BitLow is left as given, and it is 0 in every use
  // in this file.
  f.Kind = Value;
  f.BitCount = 0;
  return f;
}

TSettingsField HiddenControl(TSettingsField f) {
  // Hidden is set on fields whose control should not be shown, such as all Streaming checks and
  // the bar graph spins.
  f.Hidden = true;
  return f;
}

std::vector<std::string> NumberItems(int First, int Last) {
  std::vector<std::string> items;
  // Decimal items First to Last inclusive, e.g. NumberItems(0, 15) gives the 16 items "0" to "15";
  // First > Last gives an empty list.
  for (int i = First; i <= Last; ++i) items.push_back(std::to_string(i));
  return items;
}

// "000" .. "111" for 3 digits.
std::vector<std::string> BinaryItems(int Digits) {
  std::vector<std::string> items;
  // 1 << Digits items, so item index v is the field value written in binary.
  for (int v = 0; v < (1 << Digits); ++v) {
    std::string text;
    // Most significant bit first and zero padded: Digits 3 and v = 5 give "101", v = 1 gives
    // "001".
    for (int bit = Digits - 1; bit >= 0; --bit) text += ((v >> bit) & 1) ? '1' : '0';
    items.push_back(text);
  }
  return items;
}

// The item list copied into every EnableBit field.
const std::vector<std::string> kEnableItems = {"Enable", "Disable"};

// One bit edited by an Enable/Disable radio pair: item 0 sets the bit.
TSettingsField EnableBit(int Entry, int Bit, std::string Control, std::string Meaning) {
  // Inverted marks that the radio index and the bit are opposite: index 0 (Enable) stands for bit
  // 1, index 1 (Disable) for bit 0.
  return {.Entry = Entry, .Kind = Bits, .BitLow = Bit, .BitCount = 1, .Control = std::move(Control),
          .ControlKind = EnableRadio, .Min = 0, .Max = 1, .Initial = 0, .Meaning = std::move(Meaning),
          .Items = kEnableItems, .Inverted = true};
}

// Bit Bit of a 16-bit select word in entries High (bits 8-15) and High + 1 (bits 0-7).
TSettingsField SelectBit(int High, int Bit, std::string Control, std::string Meaning) {
  // The bit number picks both entry and bit: SelectBit(28, 9, ...) gives entry 28 bit 1,
  // SelectBit(28, 3, ...) gives entry 29 bit 3.
  return EnableBit(Bit < 8 ? High + 1 : High, Bit % 8, std::move(Control), std::move(Meaning));
}

// ---- Groups ---------------------------------------------------------------------------------

std::vector<TSettingsField> StreamingFields() {
  // Every option becomes one bit of the single Streaming entry, in the order listed here.
  struct Option { const char* Control; const char* Caption; };
  static const Option options[] = {
      {"StrXYCheck", "XY Data"},           {"StrPCheck", "Prox Status"},
      {"StrTCheck", "Touch Status"},       {"StrSnapCheck", "Snap Status"},
      {"StrGestureCheck", "Gesture"},      {"StrCSCheck", "Count Values"},
      {"StrRefCheck", "Reference Values"}, {"StrDeltaCheck", "Delta (Count - Reference)"},
      {"StrALPCountCheck", "ALP Counts"},  {"StrALPLTACheck", "ALP LTA"},
      {"StrALPProxCheck", "ALP Prox Status"}};
  std::vector<TSettingsField> fields;
  // The running bit index makes the array order the bit order: the 11 options fill bits 0 to 10,
  // and reordering them would move every stream flag to another bit.
  int bit = 0;
  for (const Option& o : options) {
    const int initial = bit == 0 ? 1 : 0;  // XY data streams from the start
    // Every Streaming check is hidden, and the group is one Int32 entry, so all 11 bits fit.
    fields.push_back(HiddenControl(Check(0, bit++, o.Control, o.Caption, initial,
                                         std::string("stream ") + o.Caption)));
  }
  return fields;
}

std::vector<TSettingsField> GUIFields() {
  // Six fields for the six GUI entries, one field per entry: the voltage index, the delta view,
  // three bar graph spins and the auto-adjust flag.
  return {
      WholeEntry(Choice(0, 0, 1, ComboBox, "VoltageCombo", {"3.3 V", "1.8 V"}, "",
                        "supply voltage of the device under test")),
      HiddenControl(WholeEntry(Check(1, 0, "DeltaCheck", "Baseline View", 0,
                                     "Display only the Deltas. Counts and LTA Streaming must be active."))),
      HiddenControl(Spin(2, "GraphMinSpin", 0, 10000, 0, "", "bar graph Y axis minimum")),
      HiddenControl(Spin(3, "GraphMaxSpin", 1, 10000, 1300, "", "bar graph Y axis maximum")),
      HiddenControl(Spin(4, "GraphIncSpin", 1, 10000, 10, "", "bar graph Y axis increment")),
      HiddenControl(WholeEntry(Check(5, 0, "AutoYAdjustCheck", "Auto adjust Y Axis according to device Target", 1,
                                     "auto-adjust option for the bar graph's Y axis"))),
  };
}

std::vector<TSettingsField> SysControlFields() {
  // Built apart from the list because Check makes a check box. It becomes a radio pair:
  // ActiveHighRadio sets bit 1 of entry 2, and ActiveLowRadio, its partner, stands for the bit
  // cleared.
  TSettingsField activeHigh = Check(2, 1, "ActiveHighRadio", "", 0, "switch input active high (0 = active low)");
  activeHigh.ControlKind = RadioButtons;
  activeHigh.Partner = "ActiveLowRadio";
  // Entry 0 holds the 3-bit mode (bits 0-2) and the command bits 3, 5 and 7. Entry 1 holds two
  // commands. Entries 2 and 3 are one check per bit.
  return {
      Choice(0, 0, 3, RadioGroup, "ModeRadio", {"Active", "IdleTouch", "Idle", "LP1", "LP2"}, "Mode Selection",
             "operating mode"),
      CommandBit(0, 3, "ReseedButton", "Reseed", "reseed command"),
      CommandBit(0, 5, "RedoATIButton", "Redo ATI", "redo-ATI command"),
      CommandBit(0, 7, "AckResetButton", "Acknowledge Reset", "acknowledge-reset command"),
      CommandBit(1, 0, "SuspendButton", "Suspend", "suspend"),
      CommandBit(1, 1, "SWResetButton", "Software Reset", "software reset command"),
      Check(2, 0, "WakeOnIOCheckBox", "Enable switch input", 0, "switch input enabled"),
      activeHigh,
      Check(2, 2, "ReATIENCheckBox", "Trackpad", 1, "re-ATI enabled, trackpad"),
      Check(2, 3, "PMReATIENCheckBox", "ALP", 1, "re-ATI enabled, ALP channel"),
      Check(2, 4, "EMSWInputCheck", "Switch Input", 1, "switch-input event"),
      Check(2, 5, "WDTCheck", "Watchdog Timer", 1, "watchdog timer"),
      Check(2, 6, "SetupCompleteCheck", "Setup Complete", 0, "setup complete"),
      Check(2, 7, "ManualControlCheck", "Manual Control", 0, "manual control (enables mode selection)"),
      Check(3, 0, "EventModeCheck", "Event Mode Comms", 0, "event mode communication"),
      Check(3, 1, "EMGesturesCheck", "Gestures", 1, "gesture events"),
      Check(3, 2, "EMTrackCheck", "Tracking", 1, "tracking (XY) events"),
      Check(3, 3, "EMAtiCheck", "Re-ATI", 1, "re-ATI events"),
      Check(3, 4, "EMPMPCheck", "ALP Prox", 0, "ALP prox events"),
      Check(3, 5, "EMSnapCheck", "Snap", 1, "snap events"),
      Check(3, 6, "EMTouchCheck", "Touch", 1, "touch events"),
      Check(3, 7, "EMProxCheck", "Prox", 0, "prox events"),
  };
}

std::vector<TSettingsField> ATIFields() {
  // Ten fields cover entries 0 to 12: the three Spin16 fields take 1-2, 3-4 and 9-10, and the rest
  // take one entry each.
  return {
      Tracked(Spin(0, "ATICLPSpin", 0, 31, 3, "ATI C", "ATI C of the ALP channel"), "ATICLPTrack"),
      Tracked(Spin16(1, "TargTrSpin", 0, 65535, 0, "ATI Target", "ATI target, trackpad"), "TargTrTrack"),
      Tracked(Spin16(3, "TargLPSpin", 0, 65535, 0, "ATI Target", "ATI target, ALP channel"), "TargLPTrack"),
      Spin(5, "LTATrackDtSpin", 0, 255, 4, "Reference Value ReATI Delta", "reference re-ATI delta, trackpad"),
      Spin(6, "LTATrackLPSpin", 0, 255, 4, "ALP Channel LTA ReATI Delta", "LTA re-ATI delta, ALP channel"),
      Spin(7, "LoLimitSpin", 0, 255, 3, "Lower Limit", "ATI compensation lower limit"),
      Spin(8, "UpLimitSpin", 0, 255, 3, "Upper Limit", "ATI compensation upper limit"),
      Tracked(Spin16(9, "MaxCountSpin", 0, 65535, 0, "Max Counts (Count value)", "maximum count value"),
              "MaxCountTrack"),
      Spin(11, "ReATITimeSpin", 0, 255, 0, "ReATI Retry Time", "re-ATI retry time", "s"),
      Spin(12, "MinCountSpin", 0, 255, 0, "Min Counts Below Reference (Delta value)",
           "minimum counts below reference, as a delta"),
  };
}

std::vector<TSettingsField> FilterFields() {
  // Entry 0 carries four flag bits, including the IIR beta choice that EnableRules uses to enable
  // the XY beta or the dynamic filter spins; entries 1-6 are single bytes and 7-8 hold TopSpeed.
  return {
      Check(0, 0, "IIRFilterCheck", "IIR Filter", 1, "IIR filter on"),
      Check(0, 1, "MavFilterCheck", "MAV Filter", 1, "MAV filter on"),
      Choice(0, 2, 1, RadioGroup, "IIRBetaRadio", {"Dynamic Filter", "Static Filter"}, "IIR Filter Beta",
             "IIR beta is static (0 = dynamic)"),
      Check(0, 3, "PMFilterCheck", "ALP Count Filter", 1, "ALP count filter on"),
      Spin(1, "XYBetaSpin", 0, 255, 0, "XY Beta", "static XY beta", "/ 256"),
      Spin(2, "ALPCountBetaSpin", 0, 255, 0, "ALP Count Beta", "ALP count beta", "/ 256"),
      Spin(3, "ALP1BetaSpin", 0, 255, 0, "", "LTA beta of the ALP channel in LP1", "1/2^"),
      Spin(4, "ALP2BetaSpin", 0, 255, 0, "", "LTA beta of the ALP channel in LP2", "1/2^"),
      Spin(5, "BotBetaSpin", 0, 255, 0, "Bottom Beta", "dynamic filter bottom beta", "/ 256"),
      Spin(6, "BotSpeedSpin", 0, 255, 0, "Bottom Speed", "dynamic filter bottom speed", "pixels per cycle"),
      Spin16(7, "TopSpeedSpin", 0, 65535, 65535, "Top Speed", "dynamic filter top speed", "pixels per cycle"),
  };
}

std::vector<TSettingsField> XYFields() {
  // Entries 0-12: flag bits in 0, bytes in 1-4 and 9, pairs in 5-6, 7-8 and 10-11, and entry 12
  // kept. The hold-scroll time pair applies only where RuleApplies accepts VandorOnly.
  return {
      Check(0, 0, "FlipXCheck", "Flip X", 1, "flip X"),
      Check(0, 1, "FlipYCheck", "Flip Y", 1, "flip Y"),
      Check(0, 2, "SwopXYCheck", "Switch XY", 1, "switch X and Y"),
      Check(0, 3, "PalmRejectCheckBox", "Palm Reject", 1, "palm rejection on"),
      Spin(1, "MultiTouchSpin", 0, 5, 0, "Total Multitouches", "maximum number of touches"),
      Spin(2, "MultiSplitSpin", 0, 255, 0, "Multitouch Split Factor", "multitouch split factor"),
      Spin(3, "PalmRejThrSpin", 0, 255, 0, "Palm Rejection Threshold", "palm rejection threshold"),
      Labelled(Spin(4, "PalmRejTimeoutSpin", 0, 255, 0, "Palm Rejection Timeout",
                    "palm rejection timeout in units of 32 ms", "[x32ms]"),
               TDisplay::PalmTimeout, "PalmRejTimeoutLabel"),
      Spin16(5, "ResXSpin", 0, 65535, 768, "X Resolution", "X output resolution", "pixels"),
      Spin16(7, "ResYSpin", 0, 65535, 1024, "Y Resolution", "Y output resolution", "pixels"),
      Spin(9, "TravelThrSpin", 0, 255, 0, "Stationary Touch Movement Threshold",
           "stationary touch movement threshold", "pixels"),
      ForVariant(Spin16(10, "HoldScrollTimeSpin", 0, 65535, 0, "Hold Time", "hold-scroll time", "ms"), VandorOnly),
      KeptEntry(12, "not used by this tool; written back as read"),
  };
}

// Entries Entry (Trackpad) and Entry + 1 (ALP) share one layout; Prefix names the ALP controls.
void AddHWChannelFields(std::vector<TSettingsField>& Fields, int Entry, const std::string& Prefix,
                        const std::string& Side) {
  // The trackpad (Entry 0) and ALP (Entry 1) settings interleave: the trackpad uses entries 1, 3
  // and 5 and the ALP channel uses 2, 4 and 6. ", " + Side ends each Meaning, e.g. "prox
  // conversion clock, ALP channel".
  const std::string clock = ", " + Side;
  Fields.push_back(Check(1 + Entry, 0, Prefix + "IncPhaseCheck", "Increment Up/Pass", 0, "increment up/pass" + clock));
  Fields.push_back(Check(1 + Entry, 1, Prefix + "AnaDeadCheck", "Analogue Dead-time", 0, "analogue dead-time" + clock));
  // A 3-bit field at bits 4-6 with eight items, one for each value.
  Fields.push_back(Choice(1 + Entry, 4, 3, ComboBox, Prefix + "ProxClockCombo",
                          {"125kHz", "250kHz", "500kHz", "1MHz", "2MHz", "4MHz", "8MHz", "16MHz"}, "Prox Clock",
                          "prox conversion clock" + clock));
  Fields.push_back(Choice(3 + Entry, 6, 2, ComboBox, Prefix + "StableTimeCombo", {"1.7ms", "500us", "120us"},
                          "Stabilise Time ", "stabilise time" + clock));
  Fields.push_back(Choice(3 + Entry, 4, 2, ComboBox, Prefix + "OpAmpBiasCombo",
                          {"2.5 uA", "5.0 uA", "7.5 uA", "10 uA"}, "Opamp Bias", "op-amp bias" + clock));
  // Four bits at bits 0-3 of entry 3 + Entry, with the 16 binary items "0000" to "1111" as the
  // choices.
  Fields.push_back(Choice(3 + Entry, 0, 4, ComboBox, Prefix + "VTripCombo", BinaryItems(4), "VTrip", "VTrip" + clock));
  Fields.push_back(Choice(5 + Entry, 4, 3, ComboBox, Prefix + "UpLengthCombo", BinaryItems(3), "UpLength",
                          "up length" + clock));
  Fields.push_back(Choice(5 + Entry, 0, 3, ComboBox, Prefix + "PassLengthCombo", BinaryItems(3), "Pass Length",
                          "pass length" + clock));
}

std::vector<TSettingsField> HWFields() {
  // Entry 0 holds the shared bits (sync edge, sync enable, Rx float, noise detect). Both sync
  // controls are hidden.
  std::vector<TSettingsField> fields = {
      HiddenControl(Choice(0, 0, 1, RadioGroup, "SyncEdgeRadio", {"Falling Edge", "Rising Edge"},
                           "Sync Edge Select", "sync edge: 1 rising")),
      HiddenControl(Check(0, 1, "SyncCheck", "SYNC Enable", 0, "sync enabled")),
      Check(0, 2, "CxVssCheck", "Rx float when inactive", 1, "Rx float when inactive"),
      Check(0, 5, "NDCheck", "Noise Detect Enable", 0, "noise detection"),
  };
  // Trackpad fields come before the ALP fields in the list; the ALP control names get the "ALP"
  // prefix, e.g. "ALPVTripCombo".
  AddHWChannelFields(fields, 0, "", "trackpad");
  AddHWChannelFields(fields, 1, "ALP", "ALP channel");
  return fields;
}

std::vector<TSettingsField> ThresholdFields() {
  // Entries 0-1 hold the snap threshold pair, 2-5 single-byte thresholds (each at least 1), entry
  // 6 the prox set/clear debounce nibbles (bits 4-7 and 0-3), and entry 7 four 2-bit debounces.
  return {
      Tracked(Spin16(0, "SnapThrSpin", 1, 65535, 3, "Snap Threshold", "snap threshold, as a delta", "Delta"),
              "SnapThrTrack"),
      Tracked(Spin(2, "ProxSpin", 1, 255, 4, "Prox Threshold", "prox threshold, trackpad"), "ProxTrack"),
      Tracked(Spin(3, "ProxPMSpin", 1, 255, 4, "ALP Channel", "prox threshold, ALP channel"), "ProxPMTrack"),
      Tracked(Spin(4, "TouchSetSpin", 1, 255, 6, "Set", "touch set threshold"), "TouchSetTrack"),
      Tracked(Spin(5, "TouchClearSpin", 1, 255, 6, "Clear", "touch clear threshold"), "TouchClearTrack"),
      Choice(6, 4, 4, ComboBox, "ProxSetDbCombo", NumberItems(0, 15), "", "prox set debounce"),
      Choice(6, 0, 4, ComboBox, "ProxClearDbCombo", NumberItems(0, 15), "", "prox clear debounce"),
      Choice(7, 6, 2, ComboBox, "ClickSetDbCombo", NumberItems(0, 3), "Snap", "snap set debounce"),
      Choice(7, 4, 2, ComboBox, "TouchSetDbCombo", NumberItems(0, 3), "", "touch set debounce"),
      Choice(7, 2, 2, ComboBox, "ClickClearDbCombo", NumberItems(0, 3), "", "snap clear debounce"),
      Choice(7, 0, 2, ComboBox, "TouchClearDbCombo", NumberItems(0, 3), "", "touch clear debounce"),
  };
}

TSettingsField ReportRate(int Entry, const std::string& Mode, const std::string& Stem) {
  // Mode fills the Meaning text and Stem the control names: ReportRate(2, "Idle Touch",
  // "IdleTouch") gives RRIdleTouchSpin on entries 2-3 with label RRIdleTouchLabel showing the rate
  // in Hz.
  return Labelled(Spin16(Entry, "RR" + Stem + "Spin", 0, 9999, 0, "", "report rate in " + Mode + " mode", "ms"),
                  TDisplay::ReportRateHz, "RR" + Stem + "Label");
}

std::vector<TSettingsField> TimingFields() {
  // Five report-rate pairs fill entries 0-9 and seven single bytes fill 10-16, giving the group's
  // 17 entries.
  return {
      ReportRate(0, "Active", "Active"),
      ReportRate(2, "Idle Touch", "IdleTouch"),
      ReportRate(4, "Idle", "Idle"),
      ReportRate(6, "LP1", "LP1"),
      ReportRate(8, "LP2", "LP2"),
      Spin(10, "ActiveTimeoutSpin", 0, 255, 0, "", "Active mode timeout", "Sec"),
      Spin(11, "IdleTTimeoutSpin", 0, 255, 0, "", "Idle Touch mode timeout", "Sec"),
      // 255 ("no timeout") can be typed but is refused when the controls are read.
      Spin(12, "IdleTimeoutSpin", 0, 255, 0, "", "Idle mode timeout", "Sec"),
      Labelled(Spin(13, "LPTimeoutSpin", 0, 255, 0, "(255 = never)", "LP1 timeout in units of 20 s", "x 20 s"),
               TDisplay::LP1Timeout, "NTTLP1Label"),
      Tracked(Spin(14, "LTARefTimeSpin", 0, 255, 0, "Reference Update Time", "reference update time; (0 = never)",
                   "s"),
              "LTARefTimeTrack"),
      Tracked(Spin(15, "SnapTimeoutSpin", 0, 255, 0, "", "snap timeout; (0 = never)", "s"), "SnapTimeoutTrack"),
      Tracked(Spin(16, "RDYTimeoutSpin", 0, 255, 0, "", "RDY timeout", "ms"), "RDYTimeoutTrack"),
  };
}

std::vector<TSettingsField> GestureFields() {
  // Entry 1 has two field sets on the same bits: the NotVandor checks and the VandorOnly checks.
  // RuleApplies lets exactly one set apply for a variant, because the two rules are opposite.
  // Entries 2-15 are seven pairs, and 24 holds the hold-scroll bits.
  return {
      Check(0, 0, "SingleTapCheckBox", "Single Tap", 1, "single tap"),
      Check(0, 1, "TapHoldCheckBox", "Press and Hold", 1, "press and hold"),
      Check(0, 2, "SwipeLeftCheckBox", "Swipe X-", 1, "swipe X-"),
      Check(0, 3, "SwipeRightCheckBox", "Swipe X+", 1, "swipe X+"),
      Check(0, 4, "SwipeUpCheckBox", "Swipe Y+", 1, "swipe Y+"),
      Check(0, 5, "SwipeDownCheckBox", "Swipe Y-", 1, "swipe Y-"),
      ForVariant(Check(1, 0, "TwoFingerTapCheckBox", "Two Finger Tap", 1, "two-finger tap"), NotVandor),
      ForVariant(Check(1, 1, "TwoFingerScrollCheckBox", "Two Finger Scroll", 1, "two-finger scroll"), NotVandor),
      ForVariant(Check(1, 2, "ZoomCheckBox", "Zoom", 1, "zoom"), NotVandor),
      ForVariant(Check(1, 0, "VandorTwoFingerTapCheckBox", "Two Finger Tap", 1, "two-finger tap"), VandorOnly),
      ForVariant(Check(1, 1, "VandorZoomCheckBox", "Zoom", 1, "zoom"), VandorOnly),
      ForVariant(Check(1, 2, "VandorVerticalScrollCheckBox", "Vertivcal Scroll", 1, "vertical scroll"), VandorOnly),
      ForVariant(Check(1, 3, "VandorHorizontalScrollCheckBox", "Horizontal Scroll", 1, "horizontal scroll"),
                 VandorOnly),
      Spin16(2, "TapTimeSpin", 0, 65535, 0, "Tap Time", "tap time", "ms"),
      Spin16(4, "TapDistSpin", 0, 65535, 0, "Tap Distance", "tap distance", "pixels"),
      Spin16(6, "HoldTimeSpin", 0, 65535, 0, "Hold Time", "hold time", "ms"),
      Spin16(8, "SwipeInitTimeSpin", 0, 65535, 0, "", "swipe initial time", "ms"),
      Spin16(10, "SwipeInitDistSpin", 0, 65535, 0, "", "swipe initial distance", "pixels"),
      Spin16(12, "SwipeConsecTimeSpin", 0, 65535, 0, "", "swipe consecutive time", "ms"),
      Spin16(14, "SwipeConsecDistSpin", 0, 65535, 0, "", "swipe consecutive distance", "pixels"),
      Labelled(Spin(16, "SwipeAngleSpin", 0, 255, 0, "", "swipe angle as 64 x tan(angle)", "[64*tan(deg)]"),
               TDisplay::Angle64Tan, "SwipeAngleLabel"),
      Spin16(17, "ScrollInitDistSpin", 0, 65535, 0, "", "scroll initial distance", "pixels"),
      Labelled(Spin(19, "ScrollAngleSpin", 0, 255, 0, "", "scroll angle as 64 x tan(angle)", "[64*tan(deg)]"),
               TDisplay::Angle64Tan, "ScrollAngleLabel"),
      Spin16(20, "ZoomInitDistSpin", 0, 65535, 0, "", "zoom initial distance", "pixels"),
      Spin16(22, "ZoomConsecDistSpin", 0, 65535, 0, "", "zoom consecutive distance", "pixels"),
      ForVariant(Check(24, 2, "HoldScrollLeftCheck", "Scroll X-", 1, "hold-scroll X-"), VandorOnly),
      ForVariant(Check(24, 3, "HoldScrollRightCheck", "Scroll X+", 1, "hold-scroll X+"), VandorOnly),
      ForVariant(Check(24, 4, "HoldScrollUpCheck", "Scroll Y+", 1, "hold-scroll Y+"), VandorOnly),
      ForVariant(Check(24, 5, "HoldScrollDownCheck", "Scroll Y-", 1, "hold-scroll Y-"), VandorOnly),
  };
}

TSettingsField CountCombo(int Entry, const std::string& Control, int Max, const std::string& Caption,
                          const std::string& Meaning) {
  // Choice builds items "1" to Max, and its Min and Max are then overwritten to 1 and Max. With
  // ItemOffset 1, item index i stands for the value i + 1, so index 0 means one channel in use;
  // Initial Max means all channels in use.
  TSettingsField f = WholeEntry(Choice(Entry, 0, 8, ComboBox, Control, NumberItems(1, Max), Caption, Meaning));
  f.Min = 1;
  f.Max = Max;
  f.Initial = Max;
  f.ItemOffset = 1;
  return f;
}

std::vector<TSettingsField> ChannelFields() {
  // Entry layout: 0 and 1 the Rx and Tx counts, 2 onward the per-column Rx map, 12 onward the
  // per-row Tx map, 27 ALP flags, 28-29 and 30-31 the ALP Rx and Tx select words, 32 Rx-to-Tx
  // bits, 33 kept.
  std::vector<TSettingsField> fields = {
      CountCombo(0, "RxChannelsComboBox", kGridRxs, "Rx:", "number of Rx channels in use"),
      CountCombo(1, "TxChannelsComboBox", kGridTxs, "Tx:", "number of Tx channels in use"),
  };
  for (int c = 0; c < kGridRxs; ++c) {
    TSettingsField f = WholeEntry(Choice(2 + c, 0, 8, ComboBox, "GridRxCombo" + std::to_string(c),
                                         NumberItems(0, 9), "", "Rx electrode of grid column " + std::to_string(c)));
    // Initial c maps grid column c to Rx electrode c, so the default grid uses the electrodes in
    // order.
    f.Initial = c;
    fields.push_back(f);
  }
  for (int r = 0; r < kGridTxs; ++r) {
    TSettingsField f = WholeEntry(Choice(12 + r, 0, 8, ComboBox, "GridTxCombo" + std::to_string(r),
                                         NumberItems(0, 14), "", "Tx electrode of grid row " + std::to_string(r)));
    f.Initial = r;
    fields.push_back(f);
  }
  // Entry 27 uses its upper bits 7 down to 4 for the charge type, Rx group, reverse sensing and
  // the ALP channel enable.
  fields.push_back(Choice(27, 7, 1, RadioGroup, "ALPChargingTypeRadioGroup", {"Projected", "Self"}, "Charge Type",
                          "ALP charge type"));
  fields.push_back(Choice(27, 6, 1, RadioGroup, "ALPRxGroupRadioGroup", {"RxA", "RxB"}, "Rx Group", "ALP Rx group"));
  fields.push_back(Check(27, 5, "ReverseENCheckBox", "ALP Prox Reverse Sensing", 1, "ALP prox reverse sensing"));
  fields.push_back(Check(27, 4, "ALPImplementedCheckBox", "ALP Channel", 0, "ALP channel enabled"));
  // Per SelectBit, Rx 0-7 land in entry 29 and Rx 8 onward in entry 28. Each is an Enable/Disable
  // radio pair, Enable setting the bit.
  for (int r = 0; r < kGridRxs; ++r)
    fields.push_back(SelectBit(28, r, "RxBit" + std::to_string(r) + "RadioGroup",
                               "Rx " + std::to_string(r) + " belongs to the ALP channel"));
  for (int t = 0; t < kGridTxs; ++t)
    fields.push_back(SelectBit(30, t, "TxBit" + std::to_string(t) + "RadioGroup",
                               "Tx " + std::to_string(t) + " belongs to the ALP channel"));
  // Eight Rx-to-Tx bits in entry 32, applying only to RxToTxChips variants. VariantControlRules
  // adds a NotKTP830 rule for the RxTxBit0 and RxTxBit1 groups.
  for (int i = 0; i < 8; ++i)
    fields.push_back(ForVariant(
        EnableBit(32, i, "RxTxBit" + std::to_string(i) + "RadioGroup", "Rx-to-Tx bit " + std::to_string(i)),
        RxToTxChips));
  fields.push_back(KeptEntry(33, "not used by this tool; written back as read"));
  return fields;
}

// One bit per channel, two entries per Tx row: entry 2t holds Rx 8, 9 in bits 0, 1 and
// entry 2t + 1 holds Rx 0 to 7 in bits 0 to 7.
std::vector<TSettingsField> ChannelBitFields(TGridArray Grid, const std::string& Control, bool Inverted,
                                             const std::string& Meaning) {
  // One flag per grid cell in row-major order (Cell = t * kGridRxs + r). Example: t = 3, r = 9
  // gives entry 6 bit 1, and t = 3, r = 2 gives entry 7 bit 2.
  std::vector<TSettingsField> fields;
  for (int t = 0; t < kGridTxs; ++t)
    for (int r = 0; r < kGridRxs; ++r)
      fields.push_back({.Entry = r < 8 ? 2 * t + 1 : 2 * t, .Kind = Bits, .BitLow = r % 8, .BitCount = 1,
                        .Control = Control, .ControlKind = GridFlag, .Min = 0, .Max = 1, .Initial = Inverted ? 1 : 0,
                        .Meaning = Meaning, .Inverted = Inverted, .Grid = Grid, .Cell = t * kGridRxs + r});
  return fields;
}

std::vector<TSettingsField> ChannelTextFields(TGridArray Grid, const std::string& Control, TFieldKind Kind, int Min,
                                              int Max, int Initial, const std::string& Meaning) {
  std::vector<TSettingsField> fields;
  // One field per channel with Entry and Cell equal, so grid cell i edits array entry i. Kind
  // chooses between an unsigned value and a signed byte.
  for (int i = 0; i < kGridChannels; ++i)
    fields.push_back({.Entry = i, .Kind = Kind, .Control = Control, .ControlKind = GridText, .Min = Min, .Max = Max,
                      .Initial = Initial, .Meaning = Meaning, .Grid = Grid, .Cell = i});
  return fields;
}

std::vector<TSettingsField> ATICFields() {
  std::vector<TSettingsField> fields =
      ChannelTextFields(TGridArray::AtiC, "GridAtiC", SignedByte, -128, 127, 0, "ATI C adjustment of the channel");
  TSettingsField nominal = Spin(150, "ATICNomSpin", 0, 31, 0, "ATI C (nominal)", "global (nominal) ATI C");
  // Entry 150 is the nominal ATI C spin. Its partner ATICGloSpin is the spin the model mirrors it
  // with, and the descriptor gives entry 150 its own address.
  nominal.Partner = "ATICGloSpin";
  fields.push_back(nominal);
  return fields;
}

std::vector<TGroupDescriptor> BuildDescriptors() {
  using G = TSettingsGroup;
  using E = TEntryType;
  // Each entry is pushed in the order of AllSettingsGroups. GroupDescriptor looks a group up by
  // its enum value, so a push out of place would hand one group another group's descriptor. Each
  // address range names an address with a first entry and a count, and the counts add up to the
  // entry count, e.g. ATI 12 + 1 = 13.
  std::vector<TGroupDescriptor> d;
  // Streaming and GUI have no address ranges and are left out of ImageApplyOrder.
  d.push_back({G::Streaming, "Streaming", "Setup", 1, E::Int32, "FCurSetup", "FPrevSetup", "FStreamSetupChanged",
               "GetStreamingSetup", "SetStreamingSetup", {}, StreamingFields()});
  d.push_back({G::GUI, "GUI", "Setup", 6, E::Int32, "FCurSetupCheckStates", "FPrevSetupCheckStates",
               "FSetupChecksChanged", "GetSetupCheckStates", "SetSetupCheckStates", {}, GUIFields()});
  d.push_back({G::SysControl, "SysControl", "Setup", 4, E::Byte, "FCurControlStates", "FPrevControlStates",
               "FSysControlChecksChanged", "GetControlCheckStates", "SetControlCheckStates",
               {{"adr_SystemControl0", 0, 2}, {"adr_ConfigSettings0", 2, 2}}, SysControlFields()});
  d.push_back({G::ATI, "ATI", "Setup", 13, E::Byte, "FATIValues", "FPrevATIValues", "FATISetupChanged",
               "GetATIValues", "SetATIValues", {{"adr_LPATIC", 0, 12}, {"adr_SuspectDecrThreshold", 12, 1}},
               ATIFields()});
  d.push_back({G::Filters, "Filters", "Setup", 9, E::Byte, "FFilterValues", "FPrevFilterValues",
               "FFilterSetupChanged", "GetFilterValues", "SetFilterValues", {{"adr_FilterSettings0", 0, 9}},
               FilterFields()});
  d.push_back({G::XY, "XY", "Setup", 13, E::Byte, "FXYValues", "FPrevXYValues", "FXYSetupChanged", "GetXYValues",
               "SetXYValues", {{"adr_XYConfig0", 0, 13}}, XYFields()});
  d.push_back({G::HW, "HW", "Setup", 7, E::Byte, "FHWValues", "FPrevHWValues", "FHWSetupChanged", "GetHWValues",
               "SetHWValues", {{"adr_HardwareSettings0", 0, 7}}, HWFields()});
  d.push_back({G::Thresholds, "Thresholds", "Setup", 8, E::Byte, "FThrValues", "FPrevThrValues", "FThrSetupChanged",
               "GetThrValues", "SetThrValues", {{"adr_SnapThreshold", 0, 6}, {"adr_ProxDebounce", 6, 2}},
               ThresholdFields()});
  d.push_back({G::Timings, "Timings", "Setup", 17, E::Byte, "FTimValues", "FPrevTimValues", "FTimSetupChanged",
               "GetTimValues", "SetTimValues", {{"adr_ActiveModeReportRate", 0, 17}}, TimingFields()});
  d.push_back({G::Gestures, "Gestures", "Setup", 25, E::Byte, "FGestureValues", "FPrevGestureValues",
               "FGestureSetupChanged", "GetGestureValues", "SetGestureValues", {{"adr_GestureParameterStart", 0, 25}},
               GestureFields()});
  d.push_back({G::Channels, "Channels", "Setup", 34, E::Byte, "FChValues", "FPrevChValues", "FChSetupChanged",
               "GetChValues", "SetChValues", {{"adr_TotalRxs", 0, 34}}, ChannelFields()});
  d.push_back({G::AcChannels, "AcChannels", "Active", 30, E::Byte, "FAcChValues", "FPrevAcChValues",
               "FAcChSetupChanged", "GetAcChValues", "SetAcChValues", {{"adr_ActiveChannelStart", 0, 30}},
               ChannelBitFields(TGridArray::AcChDisabled, "GridAcChDisabled", true, "channel active")});
  d.push_back({G::SnapCh, "SnapCh", "Active", 30, E::Byte, "FSnapChValues", "FPrevSnapChValues",
               "FSnapChSetupChanged", "GetSnapChValues", "SetSnapChValues", {{"adr_SnapEnabledChannelStart", 0, 30}},
               ChannelBitFields(TGridArray::Snap, "GridSnap", false, "snap enabled on the channel")});
  d.push_back({G::Comp, "Comp", "Value", 150, E::Int32, "FCompValues", "FPrevCompValues", "FCompSetupChanged",
               "GetCompValues", "SetCompValues", {{"adr_ATICompensationStart", 0, 150}},
               ChannelTextFields(TGridArray::Comp, "GridComp", Value, 0, 255, 0, "ATI compensation of the channel")});
  d.push_back({G::TouchThr, "TouchThr", "Value", 150, E::Int16, "FTThrValues", "FPrevTThrValues",
               "FTThrSetupChanged", "GetTThrValues", "SetTThrValues", {{"adr_TTAdjustStart", 0, 150}},
               ChannelTextFields(TGridArray::Thr, "GridThr", SignedByte, -128, 127, 24,
                                 "touch-threshold adjustment of the channel")});
  d.push_back({G::ATIC, "ATIC", "Value", 151, E::Int16, "FAtiCValues", "FPrevAtiCValues", "FAtiCSetupChanged",
               "GetAtiCValues", "SetAtiCValues", {{"adr_ATICAdjustStart", 0, 150}, {"adr_ATIC", 150, 1}},
               ATICFields()});
  return d;
}

}  // namespace

const TGroupDescriptor& GroupDescriptor(TSettingsGroup Group) {
  // Built on the first call and kept for the program's lifetime, so returned references stay
  // valid.
  static const std::vector<TGroupDescriptor> descriptors = BuildDescriptors();
  return descriptors[static_cast<size_t>(Group)];
}

const std::array<TSettingsGroup, kSettingsGroupCount>& AllSettingsGroups() {
  using G = TSettingsGroup;
  // The same order as BuildDescriptors.
  static constexpr std::array<TSettingsGroup, kSettingsGroupCount> all = {
      G::Streaming, G::GUI,      G::SysControl, G::ATI,        G::Filters, G::XY,   G::HW,       G::Thresholds,
      G::Timings,   G::Gestures, G::Channels,   G::AcChannels, G::SnapCh,  G::Comp, G::TouchThr, G::ATIC};
  return all;
}

const std::array<TSettingsGroup, kSettingsGroupCount>& UndoOrder() {
  using G = TSettingsGroup;
  // The same groups as AllSettingsGroups, except that HW, Thresholds, Timings and Gestures move
  // after ATIC.
  static constexpr std::array<TSettingsGroup, kSettingsGroupCount> order = {
      G::Streaming, G::GUI,  G::SysControl, G::ATI,  G::Filters,    G::XY,      G::Channels, G::AcChannels,
      G::SnapCh,    G::Comp, G::TouchThr,   G::ATIC, G::HW,         G::Thresholds, G::Timings, G::Gestures};
  return order;
}

std::span<const TSettingsGroup> ImageApplyOrder() {
  using G = TSettingsGroup;
  // The 14 groups that have address ranges, i.e. every group but Streaming and GUI, starting with
  // SysControl.
  static constexpr std::array<TSettingsGroup, 14> order = {
      G::SysControl, G::Thresholds, G::ATI,        G::Timings, G::Filters, G::XY,   G::HW,
      G::Gestures,   G::Channels,   G::AcChannels, G::SnapCh,  G::ATIC,    G::Comp, G::TouchThr};
  return order;
}

bool RuleApplies(TVariantRule Rule, const TChipVariant& Variant) {
  // Each rule tests the chip variant's flags. A value outside the listed cases falls through to
  // true.
  switch (Rule) {
    case All: return true;
    case VandorOnly: return Variant.Proj_Vandor;
    case NotVandor: return !Variant.Proj_Vandor;
    // Any one of the three variant flags is enough.
    case RxToTxChips: return Variant.KTP820 || Variant.KTP830 || Variant.Proj_Quell;
    case NotKTP830: return !Variant.KTP830;
  }
  return true;
}

// RxToTxChips is the only rule for which this returns true.
bool RuleKeepsWhenInactive(TVariantRule Rule) { return Rule == RxToTxChips; }

std::span<const TVariantControlRule> VariantControlRules() {
  // Each rule names a control, a flag and a variant rule. The flag is true only for RxTxBit0 and
  // RxTxBit1, whose fields also carry RxToTxChips, so those two are governed by both rules.
  static constexpr TVariantControlRule rules[] = {
      {"KTP820Tab", false, RxToTxChips},
      {"Def_MFG_En_Panel", false, NotVandor},
      {"Vandor_MFG_En_Panel", false, VandorOnly},
      {"HoldScrollGroup", false, VandorOnly},
      {"RxTxBit0RadioGroup", true, NotKTP830},
      {"RxTxBit1RadioGroup", true, NotKTP830},
  };
  return rules;
}

std::span<const TEnableRule> EnableRules() {
  using G = TSettingsGroup;
  // Each rule ties a control to another control and a value: ModeRadio to ManualControlCheck 1,
  // the static XY beta to IIRBetaRadio 1 ("Static Filter"), and the three dynamic filter spins to
  // IIRBetaRadio 0 ("Dynamic Filter").
  static constexpr TEnableRule rules[] = {
      {G::SysControl, "ModeRadio", "ManualControlCheck", 1},
      {G::Filters, "XYBetaSpin", "IIRBetaRadio", 1},
      {G::Filters, "BotSpeedSpin", "IIRBetaRadio", 0},
      {G::Filters, "TopSpeedSpin", "IIRBetaRadio", 0},
      {G::Filters, "BotBetaSpin", "IIRBetaRadio", 0},
  };
  return rules;
}

namespace {

std::string FormatSignificant(double Value, int Digits) {
  char buffer[32];
  // General format with Digits significant digits, like printf %g, so trailing zeros go: 45.0
  // gives "45". The returned string ends at result.ptr.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::general, Digits);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string DisplayText(TDisplay Display, int Value) {
  switch (Display) {
    case TDisplay::Plain: return std::to_string(Value);
    case TDisplay::ReportRateHz:
      if (Value <= 0) return "- Hz";  // no finite rate
      // Milliseconds to Hz, rounded: 3 ms gives 333.3, shown as "333 Hz", and 7 ms gives 142.86,
      // shown as "143 Hz".
      return std::to_string(static_cast<int>(std::nearbyint(1000.0 / Value))) + " Hz";
    case TDisplay::LP1Timeout: {
      // The value counts units of 20 s: 7 gives 140 s, "2min 20s", and 255 gives 5100 s, "85min
      // 0s".
      const int seconds = Value * 20;
      return std::to_string(seconds / 60) + "min " + std::to_string(seconds % 60) + "s";
    }
    // Units of 32 ms: 10 gives "= 320ms".
    case TDisplay::PalmTimeout: return "= " + std::to_string(Value * 32) + "ms";
    case TDisplay::Angle64Tan:
      // The value is 64 x tan(angle). atan turns it back into radians and the factor (180 / pi)
      // into degrees: 64 gives " = 45°", and 37 gives about 30.03°.
      return " = " + FormatSignificant(std::atan(Value / 64.0) * 57.295779513082320877, 4) + "\u00B0";
  }
  // Reached only for a value outside the listed enumerators, giving an empty label.
  return {};
}
