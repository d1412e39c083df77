#!/usr/bin/env python3
"""Writes the media container's known-answer objects, straight from the format's description and with
an AEAD library of its own (python3-cryptography), never with the project's code. Run once; the files
are checked in beside it, and the tests check the reader and writer against them.

Layout: a 40-byte header (0x28, 32 bytes of salt, 7 bytes of nonce prefix), then segments of 65,536
stored bytes (the first holds 65,480 bytes of plaintext, the others 65,520), each AES-256-GCM under
HKDF-SHA256(file key, salt, label) with the nonce prefix || segment number (u32 big-endian) || last flag,
no associated data. The content is zero-padded to the next point of the 1.05 series (541 at least).
"""

import hashlib
import math
import pathlib
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

LABEL = b"wemb-media-v1"
SEGMENT = 65536
FIRST_PLAIN = SEGMENT - 40 - 16
PLAIN = SEGMENT - 16


def padded_size(n: int) -> int:
    if n < 542:
        return 541
    e = math.ceil(math.log(n) / 0.04879016416943205)
    return max(int(math.floor(1.05 ** e)), n)


def seal(key: bytes, salt: bytes, prefix: bytes, content: bytes) -> bytes:
    aes = AESGCM(HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=LABEL).derive(key))
    plain = content + bytes(padded_size(len(content)) - len(content))
    pieces = [plain[:FIRST_PLAIN]]
    rest = plain[FIRST_PLAIN:]
    while rest:
        pieces.append(rest[:PLAIN])
        rest = rest[PLAIN:]
    out = bytearray([40]) + salt + prefix
    for i, piece in enumerate(pieces):
        nonce = prefix + i.to_bytes(4, "big") + bytes([1 if i + 1 == len(pieces) else 0])
        out += aes.encrypt(nonce, piece, None)
    return bytes(out)


def main() -> None:
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent)
    key = bytes(range(1, 33))
    salt = bytes(range(101, 133))
    prefix = bytes.fromhex("a0a1a2a3a4a5a6")
    vectors = {
        # One byte of content in the smallest object.
        "one_byte.bin": b"w",
        # 65,536 bytes: padded to 67,789, two segments, 67,861 stored bytes.
        "two_segments.bin": bytes((i * 7 + 3) % 251 for i in range(65536)),
    }
    for name, content in vectors.items():
        stored = seal(key, salt, prefix, content)
        (folder / name).write_bytes(stored)
        print(name, len(content), len(stored), hashlib.sha256(stored).hexdigest())


if __name__ == "__main__":
    main()
