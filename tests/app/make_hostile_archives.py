#!/usr/bin/env python3
"""Writes the hostile archives of the archive tests into the folder given.

Usage: make_hostile_archives.py FOLDER MODULE
MODULE is a small real PE module put inside some of them.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

folder, module = sys.argv[1], sys.argv[2]
data = open(module, 'rb').read()


def path(name):
    return os.path.join(folder, name)


# Nested zip bomb: five levels of sixteen copies of the level below, a
# megabyte of zeros at the bottom.
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('0.dll', b'\0' * (1 << 20))
level = buf.getvalue()
for _ in range(5):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(16):
            z.writestr('%d.zip' % i, level)
    level = b.getvalue()
open(path('nested-bomb.zip'), 'wb').write(level)

# Ratio bomb: one member of 10^9 bytes, an MZ header whose new header lies
# at its very end, in about a megabyte. The deflate stream repeats one block
# of compressed zeros (independent of what precedes it after a full flush),
# so making it costs no compression of a gigabyte.
SIZE = 1000 * 1000 * 1000
head = bytearray(64)
head[0:2] = b'MZ'
struct.pack_into('<HH', head, 2, 0x90, 3)
struct.pack_into('<H', head, 24, 0x40)
struct.pack_into('<I', head, 60, SIZE - 64)
tail = bytearray(64)
tail[0:2] = b'NE'
CHUNK = 1 << 22
zeros = b'\0' * CHUNK
comp = zlib.compressobj(9, zlib.DEFLATED, -15)
first = comp.compress(bytes(head)) + comp.flush(zlib.Z_FULL_FLUSH)
block = comp.compress(zeros) + comp.flush(zlib.Z_FULL_FLUSH)
middle = SIZE - 128
count, rest = divmod(middle, CHUNK)
crc = zlib.crc32(bytes(head))
zcrc = zlib.crc32(zeros)
parts = [first]
for _ in range(count):
    crc = zlib.crc32(zeros, crc)
parts_count = count
last = comp.compress(b'\0' * rest + bytes(tail)) + comp.flush(zlib.Z_FINISH)
crc = zlib.crc32(b'\0' * rest + bytes(tail), crc)
csize = len(first) + len(block) * parts_count + len(last)
name = b'bomb.exe'
with open(path('ratio-bomb.zip'), 'wb') as f:
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, csize, SIZE, len(name), 0) + name
    f.write(local)
    f.write(first)
    for _ in range(parts_count):
        f.write(block)
    f.write(last)
    cd_at = f.tell()
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, csize, SIZE,
                          len(name), 0, 0, 0, 0, 0, 0) + name
    f.write(central)
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), cd_at, 0))

# 200,000 empty entries.
with zipfile.ZipFile(path('many.zip'), 'w', zipfile.ZIP_STORED) as z:
    for i in range(200000):
        z.writestr('e%d' % i, b'')

# Overlapping entries: two central records for one local entry.
b = io.BytesIO()
with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.dll', data)
raw = b.getvalue()
eocd = raw.rfind(b'PK\x05\x06')
cds, cdo = struct.unpack_from('<II', raw, eocd + 12)
cd = raw[cdo:cdo + cds]
end = bytearray(raw[eocd:])
struct.pack_into('<HHII', end, 8, 2, 2, cds * 2, cdo)
open(path('overlap.zip'), 'wb').write(raw[:cdo] + cd + cd.replace(b'a.dll', b'b.dll') + bytes(end))

# Names that must never become paths, and one that is not UTF-8.
with zipfile.ZipFile(path('names.zip'), 'w') as z:
    z.writestr('../../evil.dll', data)
    z.writestr('/abs/x.dll', data)
b = io.BytesIO()
with zipfile.ZipFile(b, 'w') as z:
    z.writestr('bad_XX.dll', data)
open(path('badname.zip'), 'wb').write(b.getvalue().replace(b'bad_XX', b'bad_\xff\xfe'))


# An SZDD file (literals only, as the format allows) of the module.
def szdd(payload, missing):
    out = bytearray(b'SZDD\x88\xF0\x27\x33A' + missing + struct.pack('<I', len(payload)))
    for i in range(0, len(payload), 8):
        chunk = payload[i:i + 8]
        out.append((1 << len(chunk)) - 1)
        out += chunk
    return bytes(out)


open(path('MODULE.DL_'), 'wb').write(szdd(data, b'L'))
