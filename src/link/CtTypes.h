/*
 * Names the settings a CT command takes, the report types found in input byte 1, and the command
 * numbers, each as the exact byte sent or received, so no value may be renumbered.
 */
#pragma once
// Enumerations of the CT command set; each member's value is the byte put on the wire.

#include <cstdint>

// Values follow the wire, not the order of declaration: itChipB is 3 and itChipC is 2, so the
// order of members carries no meaning.
enum class TICType : uint8_t { itChipA = 1, itChipB = 3, itChipC = 2, itChipD = 4, itChipE = 5 };
enum class TCommsType : uint8_t {
  ctChipA = 1, ctChipC = 2, ctSPI = 3, ctI2C = 4, ctChipF = 5, ctUART_1WIRE = 6, ctChipG = 7, ct1WIRE_Bus = 8, ctI2CPolling = 9
};
enum class TCommsSpeed : uint8_t { csFast = 1, csMedium = 2, csSlow = 3 };
enum class TVoltageFollow : uint8_t { vfVDD = 1, vfVDDHI = 2 };
enum class TDUTVoltage : uint8_t { dv3_3V = 1, dv5V = 2 };
enum class TI2CType : uint8_t { noRDY = 1, RDY_ActiveHigh = 2, RDY_ActiveLow = 3, SDA_Sync = 4 };
enum class TPullUpResistors : uint8_t { prNotConnected = 1, prConnected = 2 };
enum class TReadyPin : uint8_t { rpPin6 = 1, rpPin8 = 2, rpPin10 = 3 };
enum class TI2CStopCommand : uint8_t { scNoStop = 1, scUseStop = 2 };
enum class TI2CPolling : uint8_t { ipNoPolling = 1, ipPollingByAddress = 2 };
// Unlike most enums here, this one and TStopBitControl start at 0.
enum class TI2CAddressSize : uint8_t { as8Bit = 0, as16Bit = 1 };
enum class TStopBitControl : uint8_t { sbOff = 0, sbRestore = 1 };

// Production-tester extras.
enum class TLedColor : uint8_t { lcOff, lcRed, lcGreen, lcUB40Red, lcUB40Green, lcAmber };
// Starts at 0 like TI2CAddressSize, while TPullups1Wire starts at 1.
enum class TLogicType : uint8_t { ltNegative = 0, ltPositive = 1 };
enum class TPullups1Wire : uint8_t { First = 1, Second = 2 };

// Report types in the low nibble of input byte 1.
inline constexpr uint8_t kReportStream = 0xF;
inline constexpr uint8_t kReportError = 0xE;
inline constexpr uint8_t kReportAnyID = 0xD;
inline constexpr uint8_t kReportLongBuffer = 0xB;

// Command numbers.
namespace ctcmd {
// Numbers such as 4, 14 and 22 to 25 have no constant here; SoftReset and EnterDFU take the top
// two byte values, 254 and 255.
inline constexpr uint8_t SetICType = 1, PowerOn = 2, PowerOff = 3, SetupComms = 5, SetLSVoltage = 6, SetDUTVoltage = 7,
                         SetCTID = 8, GetVersion = 9, CommsRead = 10, CommsWrite = 11, StartStreaming = 12,
                         StopStreaming = 13, ConfigI2C = 15, IORead = 16, IOWrite = 17, I2CRead = 18, StopBitControl = 19,
                         SetLongStreamingLength = 20, StartLongStreaming = 21, EventMode = 26, InStreamingWrite = 27,
                         LongBufferChunk = 28, LongBufferWrite = 29, ReadLongBuffer = 30, WaitForRdy = 48,
                         SoftReset = 254, EnterDFU = 255;
}
