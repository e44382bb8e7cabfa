#!/usr/bin/python3
"""The pcapng file of `lxhost decode --pcapng`, read by scapy and tshark,
against the frames the synthesizer sent.

Two captures: the bundled example (examples/demo.vcd, whose frames are in
examples/demo.pcap) and one built here with scapy from traffic of every
common kind (ARP, ICMP, IPv6, a VLAN tag, UDP, SOME/IP, SOME/IP-SD with
several entries and options). For each, scapy's pcapng reader must find
every frame's bytes exactly as sent, FCS included, with time stamps in
order, and tshark must check every FCS as the file's flags say and dissect
the SOME/IP-SD entries and options in full.

In the bundled example the frame with the wrong FCS carries the complement
of its FCS and the frame cut by an invalid code group ends after 18 bytes;
a frame whose bytes the decoder does not list (ended before any byte) may
be missing, as often as lxhost says.

Usage: pcapng_vs_synth.py LXHOST SOURCE_DIR WORKDIR
Exit status 0 when everything agrees; the differences otherwise.
"""

import logging
import os
import re
import struct
import subprocess
import sys
import zlib

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)  # its reader warns about comments without "\n"

from scapy.all import ARP, ICMP, IP, UDP, Dot1Q, Ether, ICMPv6EchoRequest, IPv6, Raw, rdpcap, wrpcap  # noqa: E402
from scapy.contrib.automotive.someip import (SD, SOMEIP, SDEntry_EventGroup, SDEntry_Service,  # noqa: E402
                                             SDOption_IP4_EndPoint, SDOption_IP4_Multicast)
from scapy.utils import PcapNgReader  # noqa: E402

START = "2026-01-01T00:00:00Z"
START_EPOCH = 1767225600
SD_PORT = 30490
SOMEIP_PORT = 30501
# The bundled example's frames (see host/synth/demo_scenario.h), counted from 0.
DEMO_WRONG_FCS, DEMO_ESDERR, DEMO_INVALID_GROUP = 8, 9, 11
DEMO_INVALID_GROUP_BYTES = 18

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def fcs(frame):
    return struct.pack("<I", zlib.crc32(frame) & 0xFFFFFFFF)


def wrong_fcs(frame):
    return struct.pack("<I", ~zlib.crc32(frame) & 0xFFFFFFFF)


def decode(lxhost, capture, out):
    run = subprocess.run([lxhost, "decode", capture, "--no-progress", "--no-report", "--start-time", START,
                          "--pcapng", out], capture_output=True, text=True,
                         env=dict(os.environ, LXHOST_SETTINGS="/nonexistent/settings.ini"))
    check(run.returncode == 0, "lxhost decode %s: %s" % (capture, run.stderr))
    found = re.search(r"(\d+) frame\(s\) ended before any byte", run.stderr)
    check(found, "no count of frames without bytes in: " + run.stderr)
    return int(found.group(1)) if found else 0


def read_pcapng(path):
    with PcapNgReader(path) as reader:
        return [(bytes(p), p.time, p.wirelen) for p in reader]


def tshark(path, fields):
    arguments = ["tshark", "-r", path, "-o", "eth.check_fcs:TRUE", "-d", "udp.port==%d,someip" % SD_PORT,
                 "-d", "udp.port==%d,someip" % SOMEIP_PORT,
                 "-T", "fields", "-E", "separator=|", "-E", "occurrence=a", "-E", "aggregator=,"]
    for field in fields:
        arguments += ["-e", field]
    run = subprocess.run(arguments, capture_output=True, text=True)
    check(run.returncode == 0, "tshark %s: %s" % (path, run.stderr))
    return [line.split("|") for line in run.stdout.splitlines()]


def check_times(name, packets):
    times = [t for _, t, _ in packets]
    check(all(a < b for a, b in zip(times, times[1:])), name + ": time stamps not in order: %s" % times)
    check(times and START_EPOCH <= times[0] < START_EPOCH + 1, name + ": first time %s" % times[:1])


def check_tshark_flags(name, path):
    """eth.fcs.status bad exactly where the file's CRC error flag is set."""
    for number, (status, crc) in enumerate(tshark(path, ["eth.fcs.status", "frame.packet_flags_crc_error"]), 1):
        check((status == "0") == (crc == "1"), "%s packet %d: FCS status %s, CRC flag %s" % (name, number, status, crc))


def check_demo(lxhost, source, work):
    sent = [bytes(p) for p in rdpcap(os.path.join(source, "examples", "demo.pcap"))]
    expected = []
    for index, frame in enumerate(sent):
        wire = frame + (wrong_fcs(frame) if index == DEMO_WRONG_FCS else fcs(frame))
        expected.append(wire[:DEMO_INVALID_GROUP_BYTES] if index == DEMO_INVALID_GROUP else wire)
    out = os.path.join(work, "demo.pcapng")
    without_bytes = decode(lxhost, os.path.join(source, "examples", "demo.vcd"), out)
    packets = read_pcapng(out)
    data = [d for d, _, _ in packets]
    if len(data) == len(expected) - 1 and without_bytes == 1:
        expected.pop(DEMO_ESDERR)  # its bytes are not among the items
    check(len(data) == len(expected), "demo: %d packets, %d expected (%d without bytes)" %
          (len(data), len(expected), without_bytes))
    for number, (got, want) in enumerate(zip(data, expected), 1):
        check(got == want, "demo packet %d:\n  got  %s\n  sent %s" % (number, got.hex(), want.hex()))
    check_times("demo", packets)
    check_tshark_flags("demo", out)


def traffic():
    """Frames of every common kind, without FCS."""
    a, b = "02:00:00:00:00:0a", "02:00:00:00:00:0b"
    offer = SDEntry_Service(type=1, srv_id=0x1234, inst_id=1, major_ver=1, ttl=3, minor_ver=10, index_1=0, n_opt_1=1)
    offer2 = SDEntry_Service(type=1, srv_id=0x5678, inst_id=2, major_ver=1, ttl=3, minor_ver=1, index_1=1, n_opt_1=1)
    find = SDEntry_Service(type=0, srv_id=0x4321, inst_id=0xFFFF, major_ver=0xFF, ttl=0xFFFFFF, minor_ver=0xFFFFFFFF)
    subscribe = SDEntry_EventGroup(type=6, srv_id=0x1234, inst_id=1, major_ver=1, ttl=3, eventgroup_id=0x42,
                                   index_1=2, n_opt_1=1)
    options = [SDOption_IP4_EndPoint(addr="10.0.0.10", l4_proto=0x11, port=30501),
               SDOption_IP4_EndPoint(addr="10.0.0.10", l4_proto=0x06, port=30502),
               SDOption_IP4_Multicast(addr="239.0.0.1", l4_proto=0x11, port=30503)]
    sd = (SOMEIP(srv_id=0xFFFF, sub_id=1, event_id=0x0100, client_id=0, session_id=1, msg_type=0x02, retcode=0) /
          SD(flags=0xC0, entry_array=[offer, offer2, find, subscribe], option_array=options))
    request = SOMEIP(srv_id=0x1234, method_id=0x0421, client_id=1, session_id=2, msg_type=0, retcode=0) / Raw(b"\x01\x02")
    frames = [
        Ether(src=a, dst="ff:ff:ff:ff:ff:ff") / ARP(hwsrc=a, psrc="10.0.0.10", pdst="10.0.0.11"),
        Ether(src=a, dst=b) / IP(src="10.0.0.10", dst="10.0.0.11") / ICMP(id=7, seq=1) / Raw(b"ping" * 8),
        Ether(src=b, dst="33:33:00:00:00:01") / IPv6(src="fe80::b", dst="ff02::1") / ICMPv6EchoRequest(id=3, seq=4),
        Ether(src=a, dst=b) / Dot1Q(vlan=5, prio=3) / IP(src="10.0.5.10", dst="10.0.5.11") /
        UDP(sport=4000, dport=4001) / Raw(b"tagged"),
        Ether(src=a, dst=b) / IP(src="10.0.0.10", dst="10.0.0.11") / UDP(sport=5000, dport=5001) / Raw(bytes(range(200))),
        Ether(src=a, dst=b) / IP(src="10.0.0.10", dst="10.0.0.11") / UDP(sport=30502, dport=SOMEIP_PORT) / request,
        Ether(src=a, dst="01:00:5e:00:00:fb") / IP(src="10.0.0.10", dst="224.224.224.245") /
        UDP(sport=SD_PORT, dport=SD_PORT) / sd,
    ]
    return frames, 4, len(options)


def check_traffic(lxhost, work):
    frames, entries, options = traffic()
    pcap = os.path.join(work, "traffic.pcap")
    wrpcap(pcap, frames)
    capture, sent_pcap = os.path.join(work, "traffic.vcd"), os.path.join(work, "sent.pcap")
    run = subprocess.run([lxhost, "synth", "--pcap", pcap, "-o", capture, "--frames-pcap", sent_pcap],
                         capture_output=True, text=True)
    if not check(run.returncode == 0, "lxhost synth: " + run.stderr):
        return
    sent = [bytes(p) for p in rdpcap(sent_pcap)]
    out = os.path.join(work, "traffic.pcapng")
    check(decode(lxhost, capture, out) == 0, "traffic: frames without bytes")
    packets = read_pcapng(out)
    check(len(packets) == len(sent), "traffic: %d packets, %d sent" % (len(packets), len(sent)))
    for number, ((got, _, wirelen), frame) in enumerate(zip(packets, sent), 1):
        check(got == frame + fcs(frame), "traffic packet %d:\n  got  %s\n  sent %s" %
              (number, got.hex(), (frame + fcs(frame)).hex()))
        check(wirelen == len(got), "traffic packet %d: original length %d" % (number, wirelen))
    check_times("traffic", packets)
    check_tshark_flags("traffic", out)
    rows = tshark(out, ["frame.protocols", "eth.fcs.status", "frame.packet_flags", "vlan.id",
                        "someipsd.entry.type", "someipsd.option.type", "_ws.expert.severity"])
    protocols = [row[0] for row in rows]
    for name in ("arp", "icmp", "ipv6:icmpv6", "vlan:ethertype:ip:udp", "udp:someip"):
        check(any(name in p for p in protocols), "traffic: tshark sees no %s in %s" % (name, protocols))
    check(all(row[1] == "1" and row[2] == "0x00000000" for row in rows), "traffic: FCS or flags %s" % rows)
    check(any(row[3] == "5" for row in rows), "traffic: VLAN 5 not seen")
    check(sum(p.endswith("udp:someip") for p in protocols) == 2, "traffic: SOME/IP in %s" % protocols)
    sd_rows = [row for row in rows if row[4]]
    check(len(sd_rows) == 1 and len(sd_rows[0][4].split(",")) == entries and
          len(sd_rows[0][5].split(",")) == options, "traffic: SD entries and options %s" % sd_rows)
    check(all(row[6] in ("", "2097152") for row in rows), "traffic: tshark expert warnings %s" % rows)


def main():
    lxhost, source, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    check_demo(lxhost, source, work)
    check_traffic(lxhost, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
