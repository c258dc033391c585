"""Reads a statistics blob independently of the C++ code and prints "ok"
followed by what it found, or fails with the reason.

  stats_reader.py BLOB SALT_HEX
"""
import hashlib, io, struct, sys
from PIL import Image
blob = open(sys.argv[1], 'rb').read()
salt = bytes.fromhex(sys.argv[2])
codes = ["cp  ","cs  ","lc  ","lcf ","lcd ","ld  ","ldup","lf  ","lli ","llt ","lmd ","lr  ","lx  ","pe  ","pi  ",
         "r   ","se  ","ss  ","stb ","stc ","ste ","ts  ","u   ","lmax","lst ","tid ","sc  ","st  ","sjot","sjaj",
         "spog","swac","tbrs","tblr","ters","tfll","tfur","tgrs","tpen","tpxl","tprc","tsel","tskt","tsmt","tsmu",
         "ttxt","tvct"]
assert blob[:4] == b"saks" and blob[4:8] == b"\0\0\0\0", "header"
count, = struct.unpack_from("<I", blob, 24)
assert count == 47, count
values = b""
for i in range(count):
    code = blob[28 + 8 * i: 32 + 8 * i]
    assert code == codes[i].encode()[::-1], (i, code)
    values += blob[32 + 8 * i: 36 + 8 * i]
assert hashlib.md5(values + salt).digest() == blob[8:24], "digest"
order = [b"hsrb", b"gami", b"pans", b"sdiu", b"diuu", b"6diu", b"tnrp"]
pos, last, seen = 28 + 8 * count, -1, []
def jpeg(data, edge):
    assert len(data) % 4 == 0, len(data)
    im = Image.open(io.BytesIO(data)); im.load()
    assert im.format == "JPEG" and im.size == (edge, edge), (im.format, im.size)
while pos < len(blob):
    tag, length = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
    idx = order.index(tag); assert idx > last, tag; last = idx
    body = blob[pos + 8: pos + 8 + length]; assert len(body) == length
    n, = struct.unpack_from("<I", body, 0); p = 4
    for _ in range(n if tag in (b"hsrb", b"gami", b"pans") else 0):
        if tag == b"pans": p += 4
        w, h, k = struct.unpack_from("<III", body, p); jpeg(body[p + 12: p + 12 + k], 96 if tag == b"pans" else 64)
        p += 12 + k
    if tag in (b"hsrb", b"gami", b"pans"): assert p == length, (tag, p, length)
    if tag == b"6diu": assert length == 4 + 8 * n; seen.append("users=%d" % n)
    if tag == b"diuu": assert length == 4 + 16 * n
    if tag == b"tnrp": assert length == 8; seen.append("parent=%d" % struct.unpack_from("<Q", body)[0])
    seen.append(tag[::-1].decode() + ":%d" % n)
    pos += 8 + length
assert pos == len(blob)
print("ok " + " ".join(seen))
