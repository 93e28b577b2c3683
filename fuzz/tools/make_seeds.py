#!/usr/bin/env python3
"""Writes the small seed inputs of the fuzz targets into fuzz/<name>/corpus/.

Run from anywhere; existing seeds of the same name are replaced. The record
manager seeds (fuzz/recman/corpus) are real data files and are kept as they
are; they come from a message base made by cvtool init.
"""
import datetime
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def put(target, name, data):
    d = os.path.join(HERE, target, "corpus")
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def pas(text, width):
    """A length-prefixed string field of width bytes (length byte included)."""
    b = text.encode("latin-1")[: width - 1]
    return bytes([len(b)]) + b + b"\0" * (width - 1 - len(b))


def cstr(text, width):
    b = text.encode("latin-1")[: width - 1]
    return b + b"\0" * (width - len(b))


CFG = """NODE 2:250/3
; a comment line
MAILPATH /var/spool/fido/inbound
OUTBOUND /var/spool/fido/outbound
BADECHO /var/spool/fido/badecho
FDNETDIR /var/spool/fido/netmail
LOGPATH /var/log/corvane/mervask.log
NETMAIL 2
FD
CREATEAREAS
UNPACK ZIP unzip -o -j -qq $ARCNAME
UNPACK ARJ arj e -y $ARCNAME
PACK ZIP zip -j -m -q $ARCNAME $FILENAME
PACK ARJ arj m -e -y $ARCNAME $FILENAME
FORWARD-INFO
2:250/1 ZIP PW secret
2:250/5 ZIP BT CRASH
2:250/9 NONE
0:0/0 ZIP
"""
put("cntl", "readme.cfg", CFG)
put("cntl", "crlf_no_last_newline.cfg", CFG.replace("\n", "\r\n").rstrip("\r\n"))
put("cntl", "bad_values.cfg", "NODE 2:x/3\nNETMAIL -1\nUNPACK FOO x\nFORWARD-INFO\n1:2/3 QQQ PW\n")


def fwd_record(zone, net, node, bt, arc, pw):
    return struct.pack("<hhhhB", net, node, zone, bt, arc) + cstr(pw, 124)


fwd = fwd_record(2, 250, 1, 0, 0, "secret") + fwd_record(2, 250, 5, 1, 4, "") + fwd_record(0, 0, 0, 0, 7, "")
put("fwd", "found", struct.pack("<hhh", 2, 250, 5) + fwd)
put("fwd", "default_and_cut", struct.pack("<hhh", 2, 250, 77) + fwd + b"\x01\x02\x03")

cv = bytearray(4428)
cv[318:318 + 15] = b"/srv/corvane/mb"
put("syscfg", "cvconfig", bytes(cv))
full = bytearray(4428)
full[318:398] = b"x" * 80
put("syscfg", "unterminated_path", bytes(full))
put("syscfg", "old_version", bytes(cv[:4000]))


def fnv1a64(b):
    h = 0xCBF29CE484222325
    for c in b:
        h ^= c
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def journal_record(inbound, entries):
    p = b"\x01"
    if inbound is None:
        p += struct.pack("<H", 0)
    else:
        path, ino, size, mtime = inbound
        p += struct.pack("<H", len(path)) + path + struct.pack("<QQq", ino, size, mtime)
    p += struct.pack("<H", len(entries))
    for name, ino, length in entries:
        p += bytes([len(name)]) + name + struct.pack("<QQ", ino, length)
    return b"MVJR" + struct.pack("<IQ", len(p), fnv1a64(p)) + p


j1 = journal_record((b"/srv/fido/inbound/0000ffff.pkt", 1234, 5678, 1700000000000000000),
                    [(b"0e05211b.$$$", 99, 4096), (b"0e05211c.$$$", 100, 58)])
j2 = journal_record(None, [(b"0e05211b.$$$", 99, 8192)])
put("journal", "two_records", j1 + j2)
put("journal", "cut_short", j1 + j2[:20])


def fido_msg(subject, dest_net, dest_node, attr=0x0091):
    h = cstr("Mervask", 36) + cstr("Sysop", 36) + cstr(subject, 72) + cstr("01 Jan 26  12:00:00", 20)
    h += struct.pack("<13H", 0, dest_node, 3, 0, 250, dest_net, 2, 2, 0, 0, 0, attr, 0)
    return h + b"\0\0"


days = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
today = days[datetime.date.today().weekday()]
put("attach", "todays_bundle", struct.pack("<hh", 250, 1) + fido_msg("/out/0000fffe.%s1" % today, 250, 1))
put("attach", "other_node", struct.pack("<hh", 250, 5) + fido_msg("/out/0000fffe.%s1" % today, 250, 1))
put("attach", "short", struct.pack("<hh", 250, 1) + fido_msg("x", 250, 1)[:100])

name = b"0000fffe.su1"
zip_head = b"PK\x03\x04\x14\x00\x00\x00\x08\x00" + b"\0" * 20
arj_head = b"\x60\xea\x2a\x00" + b"\0" * 60
put("ark", "zip", bytes([len(name)]) + name + zip_head)
put("ark", "arj", bytes([len(name)]) + name + arj_head)
put("ark", "arc", bytes([12]) + b"00010002.MO3" + b"\x1a\x08" + b"\0" * 30)
put("ark", "lzh", bytes([12]) + b"00010002.FR9" + b"\x00\x00-lh5-" + b"\0" * 30)
put("ark", "shell_name", bytes([24]) + b"00000001$(touch X).su0\"'" + zip_head)


def ra_area(name, path, value, four):
    return pas(name, 32) + pas(path, 82) + struct.pack("<H", value) + bytes(four) + b"\0" * 6


ra = ra_area("Games", "C:\\FILES\\GAMES\\", 10, [1, 2, 3, 4]) + ra_area("", "", 0, [0] * 4) + \
    ra_area("Utilities", "D:\\UTIL\\", 20, [5, 6, 7, 8])
put("files_ra", "three_areas", ra)
put("files_ra", "cut_short", ra[:200])

put("files_bbs", "list", "GAME.ZIP  A fine game\r\n+ continued\r\n-------\r\nREADME    Read me first\n"
    "TOOL.ARJ\nNOEXT Plain\n../ETC bad\nC:\\X.ZIP bad\n" + "LONG" * 80 + " end")


def user(name, xi):
    r = bytearray(158)
    r[0:36] = pas(name, 36)
    r[36:62] = pas("Springfield", 26)
    r[62:78] = pas("SECRET", 16)
    r[78:91] = pas("555-0100", 13)
    r[91:104] = pas("555-0101", 13)
    r[104:110] = pas("12:34", 6)
    r[110:119] = pas("01-02-95", 9)
    r[124:128] = struct.pack("<HH", 500, 20)
    r[153:155] = struct.pack("<H", xi)
    return bytes(r)


def userxi(handle):
    r = bytearray(253)
    r[0:36] = pas(handle, 36)
    r[36:117] = pas("A fine caller", 81)
    r[117:126] = pas("12-25-94", 9)
    r[151:160] = pas("07-04-70", 9)
    r[160:169] = pas("01-01-96", 9)
    r[169] = 80
    return bytes(r)


users = user("Alice", 1) + user("Bob", 0)
put("users", "two_users", struct.pack("<H", len(users)) + users + userxi("Bobby") + userxi("Ally"))
put("users", "bad_index", struct.pack("<H", len(users)) + user("Alice", 0) + user("Bob", 9) + userxi("A"))
put("users", "cut_short", struct.pack("<H", len(users) - 10) + users[:-10] + userxi("A") + userxi("B"))

hdr = struct.pack("<II", 2, 1) + cstr("ALL", 35) + cstr("Joe", 35) + cstr("Hello", 72) + \
    struct.pack("<IBBHBBBBB", 1, 15, 3, 2026, 12, 30, 45, 0, 0) + b"\0" * 75 + struct.pack("<I", 0)
assert len(hdr) == 242
put("scan", "echomail", bytes([1]) + struct.pack("<H", 19) + hdr + b"Hello there, all!\r\n")
put("scan", "full_records", bytes([3]) + struct.pack("<H", 3571) + hdr + b"x" * 50)
put("scan", "netmail_area_line", bytes([2]) + struct.pack("<H", 40) + hdr[:161] + b"\x02" + hdr[162:] +
    b"\x01AREA:TEST\r\nSEEN-BY: 250/1\r\n")


def pkt(messages, password=b""):
    h = struct.pack("<12H", 3, 10, 2026, 0, 15, 12, 30, 45, 0, 2, 250, 250)
    h += bytes([0xFE, 0]) + password[:8].ljust(8, b"\0") + struct.pack("<HH", 2, 2) + b"\0" * 20
    assert len(h) == 58
    for to, frm, subj, text in messages:
        h += struct.pack("<7H", 2, 3, 10, 250, 250, 0, 0)
        h += b"15 Jan 26  12:30:45\0" + to + b"\0" + frm + b"\0" + subj + b"\0" + text + b"\0"
    return h + b"\0\0"


echo = (b"All", b"Joe", b"Hi", b"AREA:TEST\r\nHello\r\n--- x\r\n * Origin: here (2:250/3)\r\n"
        b"SEEN-BY: 250/3 20\r\n\x01PATH: 250/3\r\n")
net = (b"Sysop", b"Joe", b"Netmail", b"\x01INTL 2:250/10 2:250/3\r\nHi sysop\r\n")
newarea = (b"All", b"Ann", b"New", b"AREA:SOMETHING.NEW\r\nText\r\nSEEN-BY: 250/3\r\n")
for target in ("pkt", "toss"):
    put(target, "echo_net_new", pkt([echo, net, newarea]))
    put(target, "cut_short", pkt([echo, net])[:150])
    put(target, "password", pkt([echo], b"SECRET"))

put("seenby", "lines", b"\xfa\x00\x0a\x00\x01" + b"Text\r\nSEEN-BY: 250/1 3 5 251/1 2\r\n"
    b"SEEN-BY: 252/7\r\n\x01PATH: 250/1 251/2\r\n")
put("seenby", "long_line", b"\xfa\x00\x0a\x00\x00" + b"SEEN-BY: " + b" ".join(b"%d" % i for i in range(1, 200)) + b"\r\n")
