# Writes zip archives whose headers say what the caller wants, true or not:
# forge_zip.py OUT NAME:METHOD:KIND ... where KIND picks the forgery.
#   plain     honest member holding 1000 bytes
#   huge      declares 4 GiB uncompressed (zip64 sizes)
#   long      declares 1.5 GiB but holds 1000 bytes
#   more      inflates to 1000 bytes but declares 500
#   badcrc    honest sizes, wrong CRC
#   bomb      inflates to 64 MiB of zeros (64 KB compressed) but declares 4096
#   file=PATH honest member holding the bytes of the file at PATH
import struct, sys, zlib

def member(name, method, kind):
    data = bytes((i * 7 + 3) & 0xFF for i in range(1000))
    if kind == "bomb": data = bytes(64 << 20)
    if kind.startswith("file="): data = open(kind[5:], "rb").read()
    raw = zlib.compress(data, 9)[2:-4] if method == 8 else data
    crc, usize = zlib.crc32(data), len(data)
    if kind == "huge": usize = 4 << 30
    if kind == "long": usize = 3 << 29
    if kind == "more": usize = 500
    if kind == "bomb": usize = 4096
    if kind == "badcrc": crc ^= 0x5A5A
    return name.encode(), method, raw, crc, usize

def build(members):
    out, central = b"", b""
    for name, method, raw, crc, usize in members:
        zip64 = usize >= 0xFFFFFFFF
        extra = struct.pack("<HHQQ", 1, 16, usize, len(raw)) if zip64 else b""
        csz, usz = (0xFFFFFFFF, 0xFFFFFFFF) if zip64 else (len(raw), usize)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, method, 0, 0x21, crc, csz, usz, len(name), len(extra))
        out += name + extra + raw
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, method, 0, 0x21, crc, csz, usz,
                               len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(members), len(members), len(central), len(out), 0)
    return out + central + end

members = []
for arg in sys.argv[2:]:
    name, method, kind = arg.split(":", 2) if ":file=" in arg else arg.rsplit(":", 2)
    members.append(member(name, int(method), kind))
open(sys.argv[1], "wb").write(build(members))
