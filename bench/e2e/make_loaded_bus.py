#!/usr/bin/env python3
"""Writes a classic PCAP file of back-to-back 1514-byte Ethernet frames:
enough of them to fill a 10 Mb/s line for about one second."""
import struct
import sys

LINKTYPE_ETHERNET = 1
PCAP_MAGIC = 0xA1B2C3D4
PAYLOAD = 1500


def main(path, frames):
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", PCAP_MAGIC, 2, 4, 0, 0, 65535, LINKTYPE_ETHERNET))
        for i in range(frames):
            payload = bytes((i + j) & 0xFF for j in range(PAYLOAD))
            frame = bytes.fromhex("020000000001" "020000000002" "88b5") + payload
            out.write(struct.pack("<IIII", i, 0, len(frame), len(frame)))
            out.write(frame)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 820)
