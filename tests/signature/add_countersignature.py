#!/usr/bin/python3
"""Adds the older Authenticode timestamp, a PKCS#9 counter-signature, to the
signer of a DER PKCS#7 signature, as a time-stamping service of that kind
answers: the authority signs the digest of the signer's signature value and
the time in its own signed attributes; the counter-signer goes into the
signer's unsigned attributes and the authority's certificate beside the
signature's own. The authority's RSA signature is made by openssl.

Usage: add_countersignature.py IN.p7 TSA.pem TSA.key UNIXTIME {sha1|sha256} OUT.p7 [mismatched]
With "mismatched" the authority signs the digest of other bytes than the
signature value: a timestamp that belongs to another signature.
"""
import hashlib
import subprocess
import sys
import time


def tlv(der, at):
    """The TLV at `at`: (tag, start of the value, end of the value)."""
    tag = der[at]
    n = der[at + 1]
    at += 2
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(der[at:at + count], "big")
        at += count
    return tag, at, at + n


def children(der, start, end):
    """The TLVs one after another from start to end, as raw encodings."""
    out = []
    while start < end:
        _, value, value_end = tlv(der, start)
        out.append(der[start:value_end])
        start = value_end
    return out


def inside(encoding):
    """The values' TLVs inside one constructed encoding."""
    _, value, end = tlv(encoding, 0)
    return children(encoding, value, end)


def enc(tag, value):
    n = len(value)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + value


def oid(text):
    parts = [int(p) for p in text.split(".")]
    body = bytes([40 * parts[0] + parts[1]])
    for p in parts[2:]:
        chunk = [p & 0x7F]
        p >>= 7
        while p:
            chunk.append(0x80 | (p & 0x7F))
            p >>= 7
        body += bytes(reversed(chunk))
    return enc(0x06, body)


def seq(*items):
    return enc(0x30, b"".join(items))


def der_set(items):
    return enc(0x31, b"".join(sorted(items)))


def attribute(kind, value):
    return seq(oid(kind), der_set([value]))


DIGESTS = {"sha1": "1.3.14.3.2.26", "sha256": "2.16.840.1.101.3.4.2.1"}


def main():
    p7_path, tsa_pem, tsa_key, when, md, out_path = sys.argv[1:7]
    mismatched = sys.argv[7:8] == ["mismatched"]
    p7 = open(p7_path, "rb").read()
    tsa = subprocess.run(["openssl", "x509", "-in", tsa_pem, "-outform", "DER"],
                         check=True, capture_output=True).stdout

    # ContentInfo { signedData, [0] SignedData { ..., certificates [0], ..., signerInfos } }
    content_type, explicit = inside(p7)
    (signed_data,) = inside(explicit)
    fields = inside(signed_data)
    certs_at = next(i for i, f in enumerate(fields) if f[0] == 0xA0)
    signer_infos = inside(fields[-1])
    signer = inside(signer_infos[0])
    encrypted_digest = next(f for f in signer if f[0] == 0x04)
    _, value, end = tlv(encrypted_digest, 0)
    signature_value = encrypted_digest[value:end]
    if mismatched:
        signature_value += b"another signature"

    # The authority: IssuerAndSerialNumber from its certificate.
    tbs = inside(inside(tsa)[0])
    serial, issuer = (tbs[1], tbs[3]) if tbs[0][0] == 0xA0 else (tbs[0], tbs[2])

    stamp = time.strftime("%y%m%d%H%M%SZ", time.gmtime(int(when))).encode()
    attrs = [
        attribute("1.2.840.113549.1.9.3", oid("1.2.840.113549.1.7.1")),  # contentType: data
        attribute("1.2.840.113549.1.9.5", enc(0x17, stamp)),  # signingTime
        attribute("1.2.840.113549.1.9.4",  # messageDigest of the signer's signature value
                  enc(0x04, hashlib.new(md, signature_value).digest())),
    ]
    # The signature covers the attributes encoded as a SET; the counter-signer
    # holds them under the implicit tag [0].
    signed = der_set(attrs)
    rsa = subprocess.run(["openssl", "dgst", "-" + md, "-sign", tsa_key],
                         input=signed, check=True, capture_output=True).stdout
    counter = seq(
        enc(0x02, b"\x01"),
        seq(issuer, serial),
        seq(oid(DIGESTS[md]), b"\x05\x00"),
        enc(0xA0, b"".join(sorted(attrs))),
        seq(oid("1.2.840.113549.1.1.1"), b"\x05\x00"),
        enc(0x04, rsa),
    )
    unsigned = attribute("1.2.840.113549.1.9.6", counter)
    if signer[-1][0] == 0xA1:
        signer[-1] = enc(0xA1, b"".join(inside(signer[-1]) + [unsigned]))
    else:
        signer.append(enc(0xA1, unsigned))
    signer_infos[0] = seq(*signer)
    fields[-1] = enc(0x31, b"".join(signer_infos))
    fields[certs_at] = enc(0xA0, b"".join(inside(fields[certs_at]) + [tsa]))
    result = seq(content_type, enc(0xA0, seq(*fields)))
    open(out_path, "wb").write(result)


if __name__ == "__main__":
    main()
