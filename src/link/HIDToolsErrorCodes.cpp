// Messages of the CT result codes. The table has room for 151 entries; the first 103 are filled,
// the rest stay empty (code 0, empty text). Several codes share a text; each is its own entry.

#include <cstdint>
#include <string>

#include "link/VireloHIDTool.h"

namespace {

// Entries are in no numeric order (0xC101 comes before 0x8101, 0x5301 before 0x4103), so a lookup
// has to scan the whole table rather than bisect it. The codes of the filled entries are all
// distinct. The three entries 0x00FD to 0x00FF are the ones reached through the low-byte rule in
// ErrorCodeToText.
constexpr TErrorRecord kErrorTable[kErrorTableSize] = {
    {0x0001, "Queue not flushed"},
    {0x0002, "USB Hardware not found"},
    {0x0003, "Timeout during operation"},
    {0x0004, "Device did not enter debug mode"},
    {0x0005, "Cannot jump to upper half of page"},
    {0x0006, "Fusebank write error"},
    {0x0007, "Fuse read and verify did not match"},
    {0x0008, "Device already streaming"},
    {0x0009, "Selected serial number match not found"},
    {0x000A, "Device did not exit debug mode"},
    {0x000B, "Num parameters exceed maximum"},
    {0x000C, "USB hardware not responding"},
    {0x000D, "Window failed"},
    {0x000E, "No comms reply"},
    {0x000F, "Comms error"},
    {0x00FD, "RF Comms Timeout"},
    {0x00FE, "Invalid Parameter"},
    {0x00FF, "Invalid Command"},
    {0x0101, "IC type not supported"},
    {0x0102, "Power to device is ON"},
    {0x0201, "DUT Voltage invalid"},
    {0x0202, "Level-Shifter follow voltage invalid"},
    {0x0203, "Power already on"},
    {0x0301, "Power already off"},
    {0x0401, "RDY did not go high"},
    {0x0402, "Ready already high"},
    {0x0403, "Power should be off"},
    {0x0404, "IC type invalid"},
    {0x0405, "Device did not enter debug mode"},
    {0x0501, "Comms type not available for IC type"},
    {0x0502, "Speed not available for Comms type"},
    {0x0503, "Device type not selected"},
    {0x0601, "Not a valid voltage to follow"},
    {0x0701, "Not a valid DUT voltage"},
    {0x0702, "DAC not responding"},
    {0x0801, "ID out of Range (> 0xF)"},
    {0x0A01, "Comms type not selected"},
    {0x0A02, "No. of Bytes exceed maximum"},
    {0x0A03, "Device not ready (Timeout)"},
    {0x0B01, "Comms type not selected"},
    {0x0B02, "No. of Bytes exceed maximum"},
    {0x0B03, "Device not ready (Timeout)"},
    {0x0B04, "VRL311 in wrong test state"},
    {0x0C01, "Comms type not selected"},
    {0x0C02, "No. of Bytes exceed maximum"},
    {0x0C03, "Device not ready (Timeout)"},
    {0x0C04, "Streaming not supported for device"},
    {0x0C05, "Power not on yet"},
    {0x0D01, "Device not streaming"},
    {0x0E01, "Burn voltage invalid"},
    {0x0E02, "Burn time invalid"},
    {0x0E03, "Burn pin invalid"},
    {0x0E04, "VDD state invalid"},
    {0x0E05, "Power to device is not switched ON yet"},
    {0x0F01, "Comms type invalid (not I2C)"},
    {0x0F02, "I2C type not valid"},
    {0x0F03, "Pull-up selection invalid"},
    {0x0F04, "I2C device address not valid"},
    {0x1F01, "Comms type invalid (not 1-Wire Bus)"},
    {0x1F02, "Sync time invalid"},
    {0x1F03, "Pullups Invalid"},
    {0x1F04, "Address invalid"},
    {0x1F05, "Base time invalid"},
    {0x1F06, "Event invalid"},
    {0x1F07, "Poll time invalid"},
    {0x1F08, "Dead time invalid"},
    {0x1F09, "FET invalid"},
    {0x1F0A, "Reset count invalid"},
    {0x1F0B, "Pulse invalid"},
    {0xC101, "Invalid colour"},
    {0xC201, "I/O test failed while IO should have been low"},
    {0xC202, "I/O test failed while IO should have been high"},
    {0x8101, "Device out of range (0 to 4)"},
    {0x8301, "Bank out of range"},
    {0x8401, "Bank out of range"},
    {0x1001, "IO not supported"},
    {0x1002, "Read not supported for IO"},
    {0x1101, "IO not supported"},
    {0x1102, "Write not supported for IO"},
    {0x1103, "State not valid"},
    {0x1201, "Comms type not selected"},
    {0x1202, "No of Bytes exceed maximum"},
    {0x1203, "Device not ready (Timeout)"},
    {0x1204, "VRL311 in wrong test state"},
    {0x1A01, "RDY not set"},
    {0x1D03, "Device not ready (Timeout)"},
    {0x2101, "DUT Voltage invalid"},
    {0x2102, "PSU number invalid"},
    {0x2103, "Power already on"},
    {0x2201, "Power already off"},
    {0x2202, "PSU number invalid"},
    {0x2301, "Voltage invalid"},
    {0x2302, "PSU number invalid"},
    {0x2401, "Parameter not found"},
    {0x5301, "No device connected"},
    {0x5302, "Error in SWIM comms with device"},
    {0x5303, "Device not supported"},
    {0x4103, "Error while erasing device"},
    {0x4104, "Error while writing to device"},
    {0x4105, "Data verification failed"},
    {0x5001, "Failure to establish comms"},
    {0x5002, "Error initiating programming session"},
    {0x5102, "Error finishing programming session"},
};

// Reasons that mean the same for every command: only the low byte selects the message.
bool IsCommandIndependentReason(uint8_t LowByte) { return LowByte == 0xFD || LowByte == 0xFE || LowByte == 0xFF; }

}  // namespace

// Returns the first of kErrorTableSize records, held in static storage, so the pointer stays valid
// for the whole run; no count comes with it, so a caller bounds its walk by kErrorTableSize.
const TErrorRecord* HIDToolsErrorCodes() { return kErrorTable; }

std::string ErrorCodeToText(uint16_t Code) {
  const uint8_t lowByte = Code & 0xFF;
  // Codes whose low byte is 0xFD, 0xFE or 0xFF are looked up by that byte alone: 0x0CFE becomes
  // key 0x00FE and gives "Invalid Parameter", while 0x0C04 stays whole and gives "Streaming not
  // supported for device". A code such as 0x01FD is therefore never matched as itself.
  const uint16_t key = IsCommandIndependentReason(lowByte) ? lowByte : Code;
  std::string text;
  for (const TErrorRecord& entry : kErrorTable) {
    // A linear scan of every entry, unfilled ones included; Code 0 matches the first unfilled
    // entry, whose text is empty.
    if (entry.ErrorCode == key) {
      text = entry.Text;
      // Codes are distinct, so stopping at the first match loses nothing.
      break;
    }
  }
  // An empty text means either that no entry matched, as for 0x0F05, or that only an unfilled one
  // did, as for 0: both give "Unknown error code".
  return text.empty() ? "Unknown error code" : text;
}
