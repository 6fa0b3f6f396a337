"""Writes a C++ source with every character outside ASCII replaced by the
octal escapes of its GBK bytes (of its UTF-8 bytes when GBK has no such
character), for compilers that cannot themselves turn UTF-8 literals into GBK.
Octal escapes are used because a GBK second byte may be a backslash and a hex
escape would run on into the next character.

usage: gbk_escape.py IN OUT
"""
import sys

text = open(sys.argv[1], encoding="utf-8").read()
out = []
for ch in text:
    if ord(ch) < 0x80:
        out.append(ch)
        continue
    try:
        data = ch.encode("gbk")
    except UnicodeEncodeError:
        data = ch.encode("utf-8")
    out.append("".join("\\%03o" % b for b in data))
with open(sys.argv[2], "w", encoding="ascii", newline="") as f:
    f.write("".join(out))
