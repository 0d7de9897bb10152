#!/usr/bin/env python3
"""Writes the twelve controller firmware images of data/KTP8XX Firmware/ (Intel HEX).

Run by hand after changing the images or the memory map, then commit the generated files:

    python3 tools/firmware/generate_firmware.py

The images stand in for the controller firmware: they are what the flash programmer is given
and the templates of the settings hex export. Contents of every image, in file order:

    :020000040000FA           extended linear address record, upper address 0
    0x0000..0x07FF            bootloader code (flash images "_FL" only; the same in every file)
    0x0800..0x0805            application header: product number (2 bytes, high first),
                              project number (2 bytes), major version, minor version; the
                              numbers are those of the file name
    0x0806..0x3FFF            application code, pseudo-random, fixed per firmware version, so
                              the bootloader and flash image of one firmware hold the same bytes
    0xBE00..0xBFFA            default settings: flash 0xBE00 + i holds the default of the
                              register ATICAdjustStart + i (the memory map's non-volatile block,
                              then one reserved byte), in 16-byte records and one of 11 bytes
    0xBFFF                    the controller's I2C address 0x74, a record of its own
    :00000001FF               end of file

Data records hold 16 bytes except where a range ends earlier; lines end with CR LF.

The default settings are taken per module: the channel set-up (Rx and Tx counts, identity
mapping, ALP channel over every Rx and Tx in use), ATI compensation 100 on the channels in use,
no ATI C or touch-threshold adjustments, ALP compensation 100 on every Rx in use and settings
version 1.0. The offsets inside the block come from column 1 of the shipped memory map.
"""

import hashlib
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAP_FILE = os.path.join(ROOT, "data", "Memory Map", "memorymapFinal.csv")
OUTPUT_DIR = os.path.join(ROOT, "data", "KTP8XX Firmware")

BOOTLOADER_CODE = (0x0000, 0x0800)
APPLICATION_CODE = (0x0800, 0x4000)
SETTINGS_START = 0xBE00
SETTINGS_END = 0xBFFA  # inclusive
ADDRESS_BYTE_AT = 0xBFFF
DEFAULT_I2C_ADDRESS = 0x74
RECORD_SIZE = 16

NONVOL_NAMES = ["ATICAdjustStart", "ATICompensationStart", "TTAdjustStart",
                "LPATICompensationStart", "TotalRxs", "CustomerSettingsVersion"]

# (file name prefix, product, project, major, minor, suffix, flash image?, Rx count, Tx count)
IMAGES = [
    ("KTP810_R200_Trackpad_", 40, 15, 2, 2, "_BL.hex", False, 8, 10),
    ("KTP820_R200_Trackpad_", 52, 15, 2, 2, "_BL.hex", False, 10, 13),
    ("KTP830_R200_Trackpad_", 58, 15, 2, 2, "_BL.hex", False, 10, 15),
    ("KTP810_R200_Trackpad_", 40, 15, 2, 2, "_FL.hex", True, 8, 10),
    ("KTP820_R200_Trackpad_", 52, 15, 2, 2, "_FL.hex", True, 10, 13),
    ("KTP830_R200_Trackpad_", 58, 15, 2, 2, "_FL.hex", True, 10, 15),
    ("KTP810_", 40, 15, 1, 0, "_MX62 Defaults_BL.hex", False, 6, 9),
    ("KTP830_", 58, 15, 1, 0, "_MX41 Defaults_BL.hex", False, 10, 14),
    ("KTP830_R200_", 58, 17, 0, 2, "_Vandor_FL.hex", True, 10, 15),
    ("KTP830_R200_", 58, 17, 0, 2, "_Vandor_BL.hex", False, 10, 15),
    ("KTP830_R200_", 58, 18, 0, 1, "_Quell TP_FL.hex", True, 9, 14),
    ("KTP830_R200_", 58, 18, 0, 1, "_Quell TP_BL.hex", False, 9, 14),
]


def read_map_column1(path):
    """Name -> address of the first column, by the program's rules for the file."""
    with open(path, "rb") as f:
        rows = f.read().decode("ascii").replace("\n", "").split("\r")
    names = {}
    for address, row in enumerate(rows[1:-1]):
        name = row.split(";")[1]
        names.setdefault(name, address)
    return names


def pseudo_random(seed, length):
    out = bytearray()
    counter = 0
    while len(out) < length:
        out += hashlib.sha256(f"{seed}/{counter}".encode()).digest()
        counter += 1
    return bytes(out[:length])


def default_settings(names, rx, tx):
    """The 507 bytes of the flash settings range."""
    base = names["ATICAdjustStart"]
    settings = bytearray(SETTINGS_END - SETTINGS_START + 1)

    def put(name, offset, values):
        start = names[name] - base + offset
        settings[start:start + len(values)] = bytes(values)

    in_use = [tx_row < tx and rx_col < rx for tx_row in range(15) for rx_col in range(10)]
    put("ATICompensationStart", 0, [100 if used else 0 for used in in_use])
    put("LPATICompensationStart", 0, [100 if r < rx else 0 for r in range(10)])
    rx_select = (1 << rx) - 1
    tx_select = (1 << tx) - 1
    channels = [rx, tx] + list(range(10)) + list(range(15))
    channels += [0x30, rx_select >> 8, rx_select & 0xFF, tx_select >> 8, tx_select & 0xFF, 0, 0]
    put("TotalRxs", 0, channels)
    put("CustomerSettingsVersion", 0, [1, 0])
    return bytes(settings)


def record(address, record_type, data):
    body = bytes([len(data), address >> 8, address & 0xFF, record_type]) + data
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + f"{checksum:02X}"


def data_records(start, data):
    return [record(start + k, 0x00, data[k:k + RECORD_SIZE])
            for k in range(0, len(data), RECORD_SIZE)]


def image_lines(names, product, project, major, minor, flash, rx, tx):
    lines = [record(0x0000, 0x04, bytes([0x00, 0x00]))]
    if flash:
        start, end = BOOTLOADER_CODE
        lines += data_records(start, pseudo_random("bootloader", end - start))
    start, end = APPLICATION_CODE
    header = bytes([product >> 8, product & 0xFF, project >> 8, project & 0xFF, major, minor])
    code = pseudo_random(f"application {product} {project} {major} {minor}", end - start)
    lines += data_records(start, header + code[len(header):])
    lines += data_records(SETTINGS_START, default_settings(names, rx, tx))
    lines.append(record(ADDRESS_BYTE_AT, 0x00, bytes([DEFAULT_I2C_ADDRESS])))
    lines.append(record(0x0000, 0x01, b""))
    return lines


def main():
    names = read_map_column1(MAP_FILE)
    missing = [name for name in NONVOL_NAMES if name not in names]
    if missing:
        sys.exit(f"memory map lacks {', '.join(missing)}")
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    for prefix, product, project, major, minor, suffix, flash, rx, tx in IMAGES:
        file_name = f"{prefix}{product}_{project}_{major}_{minor}{suffix}"
        lines = image_lines(names, product, project, major, minor, flash, rx, tx)
        with open(os.path.join(OUTPUT_DIR, file_name), "wb") as out:
            out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        print(f"wrote {file_name} ({len(lines)} lines)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
