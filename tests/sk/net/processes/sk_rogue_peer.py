#!/usr/bin/python3
"""A rogue participant of a live session, written apart from the engine.

Speaks ENet (python3-enet) and zstd (python3-zstandard) and builds its
messages from JSON with flatc against the session schema. For each case it
connects to the host, waits for the welcome that names it, sends one bad
packet and waits for the host to cut it off. Prints "CASE <name> <id>" for
each case that was cut off; exits 1 at the first case that was not.

    sk_rogue_peer.py FLATC SCHEMA PORT HONEST_ID
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import enet
import zstandard

FLATC, SCHEMA, PORT, HONEST = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
WORK = tempfile.mkdtemp(prefix="sk_rogue_")


def u24(n):
    return struct.pack("<I", n)[:3]


def record(msg, state=0):
    return u24(len(msg)) + bytes([state]) + msg


def frame(records, number=0):
    return b"".join(records) + struct.pack("<H", number)


def packet(body):
    return b"\x01" + u24(len(body)) + zstandard.ZstdCompressor(level=9).compress(body)


def unpack(data):
    """The frame of a packet from the host, or None."""
    if len(data) < 4 or data[0] != 1:
        return None
    n = data[1] | data[2] << 8 | data[3] << 16
    return zstandard.ZstdDecompressor().decompressobj().decompress(data[4:])[:n]


def records_of(body):
    at, end = 0, len(body) - 2
    while at + 4 <= end:
        n = body[at] | body[at + 1] << 8 | body[at + 2] << 16
        yield body[at + 4:at + 4 + n]
        at += 4 + n


def flatc_binary(message):
    """Message bytes of a JSON message, made by flatc."""
    path = os.path.join(WORK, "m.json")
    with open(path, "w") as f:
        json.dump(message, f)
    subprocess.run([FLATC, "--no-warnings", "-b", "-o", WORK, SCHEMA, path], check=True)
    with open(os.path.join(WORK, "m.bin"), "rb") as f:
        return f.read()


def flatc_json(msg):
    path = os.path.join(WORK, "r.bin")
    with open(path, "wb") as f:
        f.write(msg)
    subprocess.run([FLATC, "--no-warnings", "--json", "--strict-json", "--raw-binary", "-o", WORK, SCHEMA, "--", path], check=True)
    with open(os.path.join(WORK, "r.json")) as f:
        return json.load(f)


def message(client, kind, data, undo=0):
    m = {"clientId": client, "data_type": kind, "data": data}
    if undo:
        m["undoId"], m["time"] = undo, 1.0
    return packet(frame([record(flatc_binary(m))]))


def undo_id(client):
    return 7 << 32 | client << 16


CASES = [
    ("bad flag", lambda me: b"\x00" + packet(frame([]))[1:]),
    ("zstd garbage", lambda me: b"\x01\x02\x00\x00\x28\xb5\x2f\xfd\x09\x09\x09"),
    ("length mismatch", lambda me: b"\x01" + u24(9) + packet(frame([]))[4:]),
    ("overrunning record", lambda me: packet(bytes([40, 0, 0, 0, 1, 2, 3, 0, 0]))),
    ("unverifiable message", lambda me: packet(frame([bytes([200, 0, 0, 0, 1, 2, 3, 4])]))),
    ("spoofed clientId", lambda me: message(HONEST, "chat", {"text": "not mine"})),
    ("serverAck", lambda me: message(me, "serverAck", {"seq": 0, "idx": 0})),
    ("welcome", lambda me: message(me, "welcome", {"clientId": 5, "width": 8, "height": 8})),
    ("clientAdd", lambda me: message(me, "clientAdd", {})),
    ("blend 200", lambda me: message(me, "canvasLayerSetBlend", {"layerId": 0, "blend": 200}, undo_id(me))),
    ("fill colour 2.0", lambda me: message(me, "canvasLayerFill",
                                           {"layerId": 0, "color": {"r": 2.0, "g": 0, "b": 0, "a": 1}}, undo_id(me))),
]


def run(name, make):
    host = enet.Host(None, 1, 2, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", PORT), 2)
    me, sent, deadline = None, False, time.time() + 30
    while time.time() < deadline:
        ev = host.service(20)
        if ev.type == enet.EVENT_TYPE_RECEIVE and me is None:
            for msg in records_of(unpack(ev.packet.data) or b""):
                j = flatc_json(msg)
                if j.get("data_type") == "welcome":
                    me = j["data"]["clientId"]
                    break
        elif ev.type == enet.EVENT_TYPE_DISCONNECT:
            if sent:
                print("CASE", name, me, flush=True)
                return True
            break
        if me is not None and not sent:
            peer.send(0, enet.Packet(make(me), enet.PACKET_FLAG_RELIABLE))
            sent = True
    print("NOT CUT OFF", name, me, flush=True)
    return False


for case_name, make in CASES:
    if not run(case_name, make):
        sys.exit(1)
