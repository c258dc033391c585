"""Reads and writes the serialized directory-wrapper layout of single-file
drawings, independently of the C++ code (from the layout's description).

  wrapper_tool.py dump FILE       prints one line per regular file:
                                  "<path> <length> <sha256>" (nested folders
                                  joined with "/"), sorted
  wrapper_tool.py write OUT DIR   serializes the folder DIR into OUT; names
                                  longer than 8 bytes use the long name form
                                  (with 3 bytes of padding)

All integers are 32-bit little-endian: "rtfd", 0, root record. A record is
a type (1 file: length + bytes; 2 link; 3 folder: count, names, record
lengths, records). A name is length + bytes, or 0x80000000|length, padding
length, padding, bytes.
"""
import hashlib
import os
import struct
import sys

LONG = 0x80000000
SPECIAL = ("__@PreferredName@__", "__@UTF8PreferredName@__", ".")


class Reader:
    def __init__(self, data, pos=0, end=None):
        self.data, self.pos = data, pos
        self.end = len(data) if end is None else end

    def u32(self):
        if self.pos + 4 > self.end:
            raise ValueError("short")
        (v,) = struct.unpack_from("<I", self.data, self.pos)
        self.pos += 4
        return v

    def take(self, n):
        if self.pos + n > self.end:
            raise ValueError("short")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b


def parse_record(r, prefix, out):
    kind = r.u32()
    if kind == 1:
        n = r.u32()
        return ("file", r.take(n))
    if kind == 2:
        return ("link", None)
    if kind != 3:
        raise ValueError("type %d" % kind)
    count = r.u32()
    names = []
    for _ in range(count):
        word = r.u32()
        if word & LONG:
            pad = r.u32()
            r.take(pad)
            word &= ~LONG
        names.append(r.take(word).decode("utf-8"))
    lengths = [r.u32() for _ in range(count)]
    for name, length in zip(names, lengths):
        sub = Reader(r.data, r.pos, r.pos + length)
        r.take(length)
        kind, body = parse_record(sub, prefix + name + "/", out)
        if sub.pos != sub.end:
            raise ValueError("record length")
        if name in SPECIAL or kind == "link":
            continue
        if kind == "file":
            out[prefix + name] = body
    return ("dir", None)


def dump(path):
    data = open(path, "rb").read()
    if data[:4] != b"rtfd" or struct.unpack_from("<I", data, 4)[0] != 0:
        raise ValueError("magic")
    out = {}
    r = Reader(data, 8)
    parse_record(r, "", out)
    if r.pos != len(data):
        raise ValueError("trailing bytes")
    for name in sorted(out):
        body = out[name]
        print(name, len(body), hashlib.sha256(body).hexdigest())


def name_bytes(name):
    b = name.encode("utf-8")
    if len(b) > 8:
        return struct.pack("<II", LONG | len(b), 3) + b"\0\0\0" + b
    return struct.pack("<I", len(b)) + b


def folder_record(path):
    names, records = [], []
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isdir(full):
            records.append(folder_record(full))
        else:
            body = open(full, "rb").read()
            records.append(struct.pack("<II", 1, len(body)) + body)
        names.append(name_bytes(name))
    head = struct.pack("<II", 3, len(names)) + b"".join(names)
    head += b"".join(struct.pack("<I", len(r)) for r in records)
    return head + b"".join(records)


def write(out, folder):
    with open(out, "wb") as f:
        f.write(b"rtfd" + struct.pack("<I", 0) + folder_record(folder))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
