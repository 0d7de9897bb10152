#!/usr/bin/env python3
"""Writes data/Memory Map/memorymapFinal.csv, the register map the program resolves its names in.

Run by hand after changing REGISTERS, then commit the generated file:

    python3 tools/memmap/generate_memorymap.py            # writes the map
    python3 tools/memmap/generate_memorymap.py --layout   # prints the table below

File layout: a header row with two ";" (two map columns), then one data row per register byte,
from address 0 upwards: "<address>;<column 1 cell>;<column 2 cell>" ending in CR LF. The row of a
register's first byte holds its name; its further bytes hold "<name>+<k>"; unnamed bytes hold
"-". Column 1 is the map the program uses. Column 2 is the previous map version, in which the
bootloader status byte sat one address higher.

Column 1 layout (image offset = address - SystemControl0):

    address  size  name                       image offset
    0x0000      6  ProductNumber
    0x0006      1  Bootloader                 (column 2: 0x0007)
    0x0010     46  MaxTouchLocation           11 + 7 x 5 touch points
    0x0040     30  ProxStatusStart
    0x0060     30  TouchStatusStart
    0x0080     30  SnapStatusStart
    0x00A0    300  CountStart
    0x01D0    300  ReferenceStart
    0x0300    300  DeltaStart
    0x0430      2  LP_ProxStatus              the byte after it is the streamed prox byte
    0x0432     22  LPIntegratedCount
    0x0448      2  LPLTAStart
    -- settings image, 676 bytes --
    0x0480      2  SystemControl0             0
    0x0482      2  ConfigSettings0            2
    0x0484      6  SnapThreshold              4
    0x048A      2  ProxDebounce               10
    0x048C     12  LPATIC                     12
    0x0498      1  SuspectDecrThreshold       24
    0x0499     17  ActiveModeReportRate       25
    0x04AA      9  FilterSettings0            42
    0x04B3     13  XYConfig0                  51
    0x04C0      7  HardwareSettings0          64
    0x04C7     25  GestureParameterStart      71
    0x04E0     30  ActiveChannelStart         96
    0x04FE     30  SnapEnabledChannelStart    126
    0x0523      1  ATIC                       163
    -- non-volatile block, 506 bytes: flash 0xBE00 + i holds the register ATICAdjustStart + i --
    0x0524    150  ATICAdjustStart            164
    0x05BA    150  ATICompensationStart       314
    0x0650    150  TTAdjustStart              464
    0x06E6     10  LPATICompensationStart     614
    0x06F0     34  TotalRxs                   624
    0x071C      2  CustomerSettingsVersion    668
    -- end of the non-volatile block at offset 670, end of the image at offset 676 (0x0724) --

Why the channel set-up (TotalRxs) lies inside the non-volatile block: the settings groups read
with the image add up to 191 bytes besides the 506-byte non-volatile block, 21 more than a
676-byte image holds. The channel counts and Tx/Rx mapping describe the sensor's wiring, so they
are kept in flash with the per-channel calibration that depends on them. The block ends at
offset 670, the last image byte a settings file stores, so a settings file carries the whole
block; the 507-byte settings range of the firmware images (0xBE00..0xBFFA) ends with image byte
670, a reserved byte.
"""

import argparse
import os
import sys

# One entry per register in address order: (name, size in bytes). None as name is unused space.
REGISTERS = [
    ("ProductNumber", 6),
    ("Bootloader", 1),
    (None, 9),
    ("MaxTouchLocation", 11 + 7 * 5),
    (None, 2),
    ("ProxStatusStart", 30),
    (None, 2),
    ("TouchStatusStart", 30),
    (None, 2),
    ("SnapStatusStart", 30),
    (None, 2),
    ("CountStart", 300),
    (None, 4),
    ("ReferenceStart", 300),
    (None, 4),
    ("DeltaStart", 300),
    (None, 4),
    ("LP_ProxStatus", 2),
    ("LPIntegratedCount", 22),
    ("LPLTAStart", 2),
    (None, 54),
    ("SystemControl0", 2),
    ("ConfigSettings0", 2),
    ("SnapThreshold", 6),
    ("ProxDebounce", 2),
    ("LPATIC", 12),
    ("SuspectDecrThreshold", 1),
    ("ActiveModeReportRate", 17),
    ("FilterSettings0", 9),
    ("XYConfig0", 13),
    ("HardwareSettings0", 7),
    ("GestureParameterStart", 25),
    ("ActiveChannelStart", 30),
    ("SnapEnabledChannelStart", 30),
    (None, 7),
    ("ATIC", 1),
    ("ATICAdjustStart", 150),
    ("ATICompensationStart", 150),
    ("TTAdjustStart", 150),
    ("LPATICompensationStart", 10),
    ("TotalRxs", 34),
    (None, 10),
    ("CustomerSettingsVersion", 2),
    (None, 6),
]

# Registers whose first byte sits elsewhere in column 2 (the previous map version): name -> shift.
COLUMN2_SHIFTS = {"Bootloader": 1}

IMAGE_START = "SystemControl0"
IMAGE_SIZE = 676
NONVOL_START = "ATICAdjustStart"
NONVOL_SIZE = 506
FLASH_SETTINGS_SIZE = 0xBFFA - 0xBE00 + 1
SETTINGS_FILE_BYTES = 671
ADDRESS_LIMIT = 0xEE00
GAP = "-"

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "data", "Memory Map", "memorymapFinal.csv")


def addresses():
    """Name -> (address, size) of column 1, and the total number of rows."""
    table = {}
    address = 0
    for name, size in REGISTERS:
        if name is not None:
            table[name] = (address, size)
        address += size
    return table, address


def column_cells(table, rows, shifts):
    cells = [GAP] * rows
    for name, (address, size) in table.items():
        first = address + shifts.get(name, 0)
        for k in range(size):
            cells[first + k] = name if k == 0 else f"{name}+{k}"
    return cells


def check_layout(table, rows, column1):
    image = table[IMAGE_START][0]
    nonvol = table[NONVOL_START][0]
    assert rows <= ADDRESS_LIMIT, "map runs into the special registers"
    assert image + IMAGE_SIZE == rows, "the image ends the map"
    assert image <= nonvol and nonvol + NONVOL_SIZE <= image + SETTINGS_FILE_BYTES
    assert nonvol + FLASH_SETTINGS_SIZE <= image + IMAGE_SIZE
    for name, shift in COLUMN2_SHIFTS.items():
        address, size = table[name]
        for row in range(address + shift, address + shift + size):
            assert column1[row] == GAP or column1[row].split("+")[0] == name, \
                f"{name} moved onto another register in column 2"


def write_map(path):
    table, rows = addresses()
    column1 = column_cells(table, rows, {})
    check_layout(table, rows, column1)
    column2 = column_cells(table, rows, COLUMN2_SHIFTS)
    lines = ["Address;KTP8XX-R200 map 2.2;KTP8XX-R200 map 2.1"]
    lines += [f"0x{a:04X};{column1[a]};{column2[a]}" for a in range(rows)]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    print(f"wrote {rows} register rows to {os.path.normpath(path)}")


def print_layout():
    table, _ = addresses()
    image = table[IMAGE_START][0]
    for name, (address, size) in sorted(table.items(), key=lambda item: item[1][0]):
        offset = address - image
        shown = str(offset) if 0 <= offset < IMAGE_SIZE else ""
        print(f"    0x{address:04X}  {size:5d}  {name:<26} {shown}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--layout", action="store_true", help="print the column 1 layout")
    parser.add_argument("--output", default=OUTPUT, help="file to write")
    args = parser.parse_args()
    if args.layout:
        print_layout()
    else:
        write_map(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
