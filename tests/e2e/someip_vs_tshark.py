#!/usr/bin/python3
"""SOME/IP and SOME/IP-SD side by side with tshark.

Builds SOME/IP and SOME/IP-SD frames with scapy's own layers, synthesizes a
10BASE-T1S capture of them with `lxhost synth`, decodes it with
`lxhost decode` (report as CSV, PCAP export on), and checks that for every
frame the report's Information column shows the same service, method,
client, session, message type, return code, entries and options as tshark
dissects from the plug-in's PCAP file of the same run.

The report's cell holds only the first 255 characters of a dissection, so
the entries and options of an SD message are compared in the complete text
that DISSECT_PCAP (the plug-in's dissector over the same PCAP file) prints,
and the report's cell is checked to be the start of that same text.
With --dissector-only the check runs on the sent frames alone, without
synthesizing and decoding them.

Usage: someip_vs_tshark.py LXHOST DISSECT_PCAP WORKDIR [--dissector-only]
Exit status 0 when every frame agrees; the differences otherwise.
"""

import csv
import glob
import os
import subprocess
import sys

from scapy.all import Ether, IP, UDP, Raw, wrpcap  # noqa: E402
from scapy.contrib.automotive.someip import (SD, SOMEIP, SDEntry_EventGroup, SDEntry_Service,
                                             SDOption_Config, SDOption_IP4_EndPoint,
                                             SDOption_IP4_Multicast, SDOption_IP4_SD_EndPoint)

SD_PORT = 30490
MESSAGE_TYPES = {0x00: "REQUEST", 0x01: "REQUEST_NO_RETURN", 0x02: "NOTIFICATION", 0x80: "RESPONSE",
                 0x81: "ERROR"}
RETURN_CODES = ["E_OK", "E_NOT_OK", "E_UNKNOWN_SERVICE", "E_UNKNOWN_METHOD", "E_NOT_READY",
                "E_NOT_REACHABLE", "E_TIMEOUT", "E_WRONG_PROTOCOL_VERSION", "E_WRONG_INTERFACE_VERSION",
                "E_MALFORMED_MESSAGE", "E_WRONG_MESSAGE_TYPE"]
OPTION_TYPES = {1: "Configuration", 2: "LoadBalancing", 4: "IPv4Endpoint", 6: "IPv6Endpoint",
                0x14: "IPv4Multicast", 0x16: "IPv6Multicast", 0x24: "IPv4SdEndpoint",
                0x26: "IPv6SdEndpoint"}


def udp_frame(index, payload, sport=SD_PORT, dport=SD_PORT):
    src = "02:00:00:00:00:%02x" % (index + 1)
    return (Ether(src=src, dst="01:00:5e:00:00:fb") /
            IP(src="192.168.10.%d" % (index + 1), dst="224.224.224.245") /
            UDP(sport=sport, dport=dport) / payload)


def someip(service, method, client, session, msg_type, retcode, payload=b""):
    return SOMEIP(srv_id=service, sub_id=method >> 15, method_id=method & 0x7FFF,
                  event_id=method & 0x7FFF, client_id=client, session_id=session, msg_type=msg_type,
                  retcode=retcode) / Raw(payload)


def sd(entries, options, session):
    message = SOMEIP(srv_id=0xFFFF, sub_id=1, event_id=0x0100, client_id=0, session_id=session,
                     msg_type=0x02, retcode=0)
    return message / SD(flags=0xC0, entry_array=entries, option_array=options)


def frames():
    """The frames of the check, each a complete Ethernet frame without FCS."""
    offer = SDEntry_Service(type=1, srv_id=0x1234, inst_id=0x0001, major_ver=1, ttl=3, minor_ver=10,
                            index_1=0, n_opt_1=1)
    stop = SDEntry_Service(type=1, srv_id=0x1234, inst_id=0x0001, major_ver=1, ttl=0, minor_ver=10)
    find = SDEntry_Service(type=0, srv_id=0x4321, inst_id=0xFFFF, major_ver=0xFF, ttl=0xFFFFFF,
                           minor_ver=0xFFFFFFFF)
    subscribe = SDEntry_EventGroup(type=6, srv_id=0x1234, inst_id=1, major_ver=1, ttl=3, cnt=2,
                                   eventgroup_id=0x0042, index_1=0, n_opt_1=1)
    ack = SDEntry_EventGroup(type=7, srv_id=0x1234, inst_id=1, major_ver=1, ttl=3, eventgroup_id=0x0042)
    nack = SDEntry_EventGroup(type=7, srv_id=0x1234, inst_id=1, major_ver=1, ttl=0, eventgroup_id=0x0043)
    endpoint = SDOption_IP4_EndPoint(addr="10.0.0.1", l4_proto=0x11, port=30490)
    tcp_endpoint = SDOption_IP4_EndPoint(addr="192.168.10.3", l4_proto=0x06, port=30501)
    multicast = SDOption_IP4_Multicast(addr="239.0.0.1", l4_proto=0x11, port=30502)
    sd_endpoint = SDOption_IP4_SD_EndPoint(addr="192.168.10.4", l4_proto=0x11, port=SD_PORT)
    config = SDOption_Config(cfg_str=b"\x07hw=can0\x03a=b\x00")
    payloads = [
        someip(0x1234, 0x0421, 0x0001, 0x0002, 0x00, 0, b"\x01\x02\x03\x04"),
        someip(0x1234, 0x0421, 0x0001, 0x0002, 0x80, 3, b"\x05\x06"),
        someip(0x2000, 0x8005, 0x0000, 0x0010, 0x02, 0, b"\x00" * 8),
        someip(0x2000, 0x0001, 0x0203, 0x0011, 0x81, 9),
        sd([offer], [endpoint], 1),
        sd([stop], [], 2),
        sd([find], [], 3),
        sd([subscribe], [tcp_endpoint], 4),
        sd([ack, nack], [multicast], 5),
        sd([offer, find], [sd_endpoint, config], 6),
    ]
    return [udp_frame(i, p) for i, p in enumerate(payloads)]


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode, result.stdout,
                                            result.stderr))
    return result.stdout


TSHARK_FIELDS = ["frame.number", "someip.serviceid", "someip.methodid", "someip.clientid",
                 "someip.sessionid", "someip.messagetype", "someip.returncode", "someip.length",
                 "someipsd.flags", "someipsd.entry.type", "someipsd.entry.serviceid",
                 "someipsd.entry.instanceid", "someipsd.entry.majorver", "someipsd.entry.ttl",
                 "someipsd.entry.minorver", "someipsd.entry.eventgroupid", "someipsd.option.type",
                 "someipsd.option.ipv4address", "someipsd.option.proto", "someipsd.option.port",
                 "someipsd.option.config_string_element"]


def tshark_messages(pcap):
    """One dict of field -> list of values per frame of `pcap`."""
    out = run("tshark", "-r", pcap, "-d", "udp.port==%d,someip" % SD_PORT, "-T", "fields",
              "-E", "separator=\t", "-E", "occurrence=a", "-E", "aggregator=|",
              *sum((["-e", f] for f in TSHARK_FIELDS), []))
    messages = []
    for line in out.splitlines():
        values = line.split("\t")
        messages.append({f: (v.split("|") if v else []) for f, v in zip(TSHARK_FIELDS, values)})
    return messages


def number(text):
    return int(text, 0)


def expected_lines(message):
    """The Information lines that tshark's dissection calls for."""
    first = lambda f: number(message[f][0])  # noqa: E731
    service, method = first("someip.serviceid"), first("someip.methodid")
    is_sd = service == 0xFFFF and method == 0x8100
    lines = ["SOME/IP %s: Service 0x%04X, Method/Event 0x%04X, Client 0x%04X, Session 0x%04X, %s, %s" % (
        "SD" if is_sd else "Message", service, method, first("someip.clientid"), first("someip.sessionid"),
        MESSAGE_TYPES.get(first("someip.messagetype"), "UNKNOWN"),
        RETURN_CODES[first("someip.returncode")] if first("someip.returncode") < len(RETURN_CODES)
        else "UNKNOWN")]
    if not is_sd:
        return lines
    entry_names = {0: ("FindService", "FindService"), 1: ("OfferService", "StopOfferService"),
                   6: ("SubscribeEventgroup", "StopSubscribeEventgroup"),
                   7: ("SubscribeEventgroupAck", "SubscribeEventgroupNack")}
    minor = iter(message["someipsd.entry.minorver"])
    eventgroup = iter(message["someipsd.entry.eventgroupid"])
    for i, type_text in enumerate(message["someipsd.entry.type"]):
        entry_type = number(type_text)
        ttl = number(message["someipsd.entry.ttl"][i])
        name = entry_names[entry_type][1 if ttl == 0 else 0]
        head = "Entry[%d]: %s, Svc 0x%04X, Inst 0x%04X, Maj %d, TTL %d" % (
            i, name, number(message["someipsd.entry.serviceid"][i]),
            number(message["someipsd.entry.instanceid"][i]), number(message["someipsd.entry.majorver"][i]),
            ttl)
        if entry_type in (6, 7):
            lines.append(head + ", EG 0x%04X" % number(next(eventgroup)))
        else:
            lines.append(head + ", Min %d" % number(next(minor)))
    addresses = iter(zip(message["someipsd.option.ipv4address"], message["someipsd.option.proto"],
                         message["someipsd.option.port"]))
    for i, type_text in enumerate(message["someipsd.option.type"]):
        option_type = number(type_text)
        if option_type in (0x04, 0x14, 0x24):
            address, proto, port = next(addresses)
            l4 = {6: "TCP", 17: "UDP"}.get(number(proto), "Other (0x%02X)" % number(proto))
            lines.append("Opt[%d]: %s, %s, L4 %s, Port %d" % (i, OPTION_TYPES[option_type], address, l4,
                                                              number(port)))
        elif option_type == 1:
            items = " ".join(message["someipsd.option.config_string_element"])
            lines.append("Opt[%d]: Configuration, %s" % (i, items))
    return lines


def compare(dissections, messages, informations):
    """The differences between tshark's fields, the complete dissections and
    (when given) the report's Information cells."""
    failures = []
    if len(dissections) != len(messages):
        failures.append("%d dissections, %d SOME/IP messages by tshark" % (len(dissections), len(messages)))
    for n, (dissection, message) in enumerate(zip(dissections, messages)):
        lines = dissection.split(" | ")
        for line in expected_lines(message):
            if line not in lines:
                failures.append("frame %d: tshark says %r; dissection: %r" % (n + 1, line, dissection))
    if informations is not None:
        if len(informations) != len(dissections):
            failures.append("%d dissections in the report, %d expected" % (len(informations), len(dissections)))
        for n, (information, dissection) in enumerate(zip(informations, dissections)):
            # The cell holds the first 255 characters, CR LF as two full stops.
            shown = "..".join(dissection.split(" | "))[:255]
            if information != shown:
                failures.append("frame %d: report shows %r, expected %r" % (n + 1, information, shown))
    return failures


def dissect(dissect_pcap, pcap):
    return [line for line in run(dissect_pcap, pcap).splitlines() if line]


def main():
    """someip_vs_tshark.py LXHOST DISSECT_PCAP WORKDIR [--dissector-only]"""
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    lxhost, dissect_pcap, workdir = sys.argv[1:4]
    dissector_only = sys.argv[4:] == ["--dissector-only"]
    os.makedirs(workdir, exist_ok=True)
    sent = os.path.join(workdir, "someip_frames.pcap")
    wrpcap(sent, frames())
    informations = None
    if dissector_only:
        checked = sent
    else:
        capture = os.path.join(workdir, "someip.vcd")
        run(lxhost, "synth", "--pcap", sent, "-o", capture)
        report = os.path.join(workdir, "someip_report.csv")
        pcap_dir = os.path.join(workdir, "pcap")
        os.makedirs(pcap_dir, exist_ok=True)
        for old in glob.glob(os.path.join(pcap_dir, "*.pcap")):
            os.remove(old)
        run(lxhost, "decode", capture, "-c", "0", "--report", report, "--report-format", "csv", "--export-pcap",
            "--work-dir", pcap_dir, "--no-progress")
        exported = sorted(glob.glob(os.path.join(pcap_dir, "*.pcap")))
        if len(exported) != 1:
            sys.exit("expected one PCAP file in %s, found %d" % (pcap_dir, len(exported)))
        checked = exported[0]
        with open(report, newline="") as f:
            informations = [r["Information"] for r in csv.DictReader(f)
                            if r.get("Information", "").startswith("Link:")]
    messages = [m for m in tshark_messages(checked) if m["someip.serviceid"]]
    dissections = dissect(dissect_pcap, checked)
    failures = compare(dissections, messages, informations)
    if len(messages) != len(frames()):
        failures.append("tshark found %d SOME/IP messages in %s, %d were sent" % (len(messages), checked,
                                                                                 len(frames())))
    for failure in failures:
        print(failure)
    print("%d frames compared with tshark, %d report cells with the dissections, %d differences" % (
        len(messages), len(informations or []), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
