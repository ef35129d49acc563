#!/usr/bin/env python3
"""Writes the reference vectors of SHA-224, SHA3-224/256/384/512 and CRC-32C.

Every digest is computed by two or three independent implementations and
written only when they agree; the source column names them. Run from
anywhere: python3 tests/data/make-new-method-vectors.py
Needs python3, openssl and rhash; the tests only read the files written.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def stream_bytes(n):
    # The "S:n" inputs of hash-vectors.tsv (tests/support/TestInput.cpp).
    out = bytearray(n)
    state = 1
    for i in range(n):
        state = (state * 134775813 + 1) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


def inputs():
    longest = stream_bytes(4096)
    for n in range(4097):
        yield f"S:{n}", longest[:n]
    yield "text:abc", b"abc"
    yield "text:123456789", b"123456789"
    yield "million-a", b"a" * 1000000


def crc32c_bitwise(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return f"{crc ^ 0xFFFFFFFF:08x}"


def tool_digests(command, paths):
    """Runs a tool over every file at once; its lines are "digest name"."""
    out = subprocess.run(command + paths, check=True, capture_output=True, text=True).stdout
    digests = {}
    for line in out.splitlines():
        digest, name = line.split(None, 1)
        digests[os.path.basename(name.lstrip("*"))] = digest.lower()
    return [digests[os.path.basename(p)] for p in paths]


def python_builtin(module, name):
    # The interpreter's own code, not the OpenSSL one hashlib prefers.
    mod = __import__(module)
    return lambda data: getattr(mod, name)(data).hexdigest()


# method -> (file, [(source name, function of data or tool command)])
METHODS = {
    "SHA224": ("sha224-vectors.tsv", [
        ("python-_sha256", python_builtin("_sha256", "sha224")),
        ("openssl-dgst", ["openssl", "dgst", "-sha224", "-r"]),
        ("rhash", ["rhash", "--sha224", "--simple"]),
    ]),
    "CRC32C": ("crc32c-vectors.tsv", [
        ("python-bitwise", crc32c_bitwise),
        ("rhash", ["rhash", "--crc32c", "--simple"]),
    ]),
}
for bits in (224, 256, 384, 512):
    METHODS[f"SHA3-{bits}"] = ("sha3-vectors.tsv", [
        ("python-_sha3", python_builtin("_sha3", f"sha3_{bits}")),
        ("openssl-dgst", ["openssl", "dgst", f"-sha3-{bits}", "-r"]),
        ("rhash", ["rhash", f"--sha3-{bits}", "--simple"]),
    ])


def main():
    cases = list(inputs())
    files = {}
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, (_, data) in enumerate(cases):
            path = os.path.join(tmp, f"in{i}")
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        for method, (file_name, sources) in METHODS.items():
            columns = []
            for _, source in sources:
                if callable(source):
                    columns.append([source(data) for _, data in cases])
                else:
                    columns.append(tool_digests(source, paths))
            names = ",".join(name for name, _ in sources)
            rows = files.setdefault(file_name, [])
            for i, (input_id, data) in enumerate(cases):
                found = {column[i] for column in columns}
                if len(found) != 1:
                    sys.exit(f"{method} of {input_id}: the sources disagree: {found}")
                rows.append(f"{input_id}\t{len(data)}\t{method}\t{found.pop()}\t{names}\n")
    for file_name, rows in files.items():
        with open(os.path.join(HERE, file_name), "w", encoding="ascii") as f:
            f.write("input_id\tlength\tmethod\tdigest\tsource\n")
            f.writelines(rows)


if __name__ == "__main__":
    main()
