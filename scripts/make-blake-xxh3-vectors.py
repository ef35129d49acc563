#!/usr/bin/env python3
"""Writes tests/data/{blake2,blake3,xxh3}-vectors.tsv.

Every digest is computed by at least two independent implementations and
written only if they all agree; the source column names them. Needs:
Python's hashlib, b2sum (coreutils), rhash, openssl, b3sum, xxhsum, and Node
with the npm packages blake3-jit and @node-rs/xxhash installed in the folder
named by REF_JS_DIR (npm install blake3-jit @node-rs/xxhash).
"""
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data"


def stream_bytes(n):
    # Same stream as tests/support/TestInput.cpp (input ids "S:n").
    out = bytearray(n)
    state = 1
    for i in range(n):
        state = (state * 134775813 + 1) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


def inputs():
    lengths = list(range(0, 4097))
    # Chunk, block and tree boundaries of the long inputs.
    for edge in (16384, 65536, 1048576):
        lengths += [edge - 1, edge, edge + 1]
    longest = stream_bytes(max(lengths))
    cases = [(f"S:{n}", longest[:n]) for n in lengths]
    cases += [("text:abc", b"abc"), ("million-a", b"a" * 1000000)]
    return cases


def run_files(command, files, parse):
    """Runs a peer tool on many files at once; parse maps one output line to
    (path, digest)."""
    result = {}
    for start in range(0, len(files), 500):
        part = files[start : start + 500]
        out = subprocess.run(command + part, check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            path, digest = parse(line)
            result[path] = digest.lower()
    return [result[f] for f in files]


def gnu_line(line):
    digest, path = line.split("  ", 1)
    return path, digest


NODE_SCRIPT = r"""
import { readFileSync } from 'fs';
import { createRequire } from 'module';
import { pathToFileURL } from 'url';
const dir = process.env.REF_JS_DIR;
const b3 = await import(pathToFileURL(dir + '/node_modules/blake3-jit/dist/index.js'));
const xx = createRequire(dir + '/package.json')('@node-rs/xxhash');
const hex = (b) => Buffer.from(b).toString('hex');
const files = readFileSync(0, 'utf8').split('\n').filter((f) => f);
for (const f of files) {
    const data = readFileSync(f);
    const x64 = xx.xxh3.xxh64(data).toString(16).padStart(16, '0');
    const x128 = xx.xxh3.xxh128(data).toString(16).padStart(32, '0');
    console.log([hex(b3.hash(data)), x64, x128].join(' '));
}
"""


def node_digests(files):
    out = subprocess.run(
        ["node", "--input-type=module", "-e", NODE_SCRIPT],
        input="\n".join(files),
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return [line.split() for line in out.splitlines()]


def agree(method, input_id, answers):
    values = set(answers.values())
    if len(values) != 1:
        sys.exit(f"{method} of {input_id}: sources disagree: {answers}")
    return values.pop(), "+".join(answers)


def main():
    cases = inputs()
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, (_, data) in enumerate(cases):
            path = os.path.join(tmp, f"{i:05d}.bin")
            pathlib.Path(path).write_bytes(data)
            files.append(path)

        b2sum = run_files(["b2sum"], files, gnu_line)
        rhash = run_files(
            ["rhash", "--printf=%p %{blake2b} %{blake2s}\\n"],
            files,
            lambda line: (line.split(" ")[0], line.split(" ", 1)[1]),
        )
        openssl_s = run_files(
            ["openssl", "dgst", "-blake2s256", "-r"], files, lambda line: (line.split(" *")[1], line.split(" ")[0])
        )
        b3sum = run_files(["b3sum"], files, gnu_line)
        xxh64 = run_files(
            ["xxhsum", "-H3"], files, lambda line: (line[line.index("(") + 1 : line.rindex(")")], line.split(" = ")[1])
        )
        xxh128 = run_files(["xxhsum", "-H2"], files, gnu_line)
        node = node_digests(files)

    tables = {"blake2": [], "blake3": [], "xxh3": []}
    for i, (input_id, data) in enumerate(cases):
        rh_b, rh_s = rhash[i].split()
        rows = [
            ("blake2", "BLAKE2b", {"hashlib": hashlib.blake2b(data).hexdigest(), "b2sum": b2sum[i], "rhash": rh_b}),
            (
                "blake2",
                "BLAKE2s",
                {"hashlib": hashlib.blake2s(data).hexdigest(), "openssl": openssl_s[i], "rhash": rh_s},
            ),
            ("blake3", "BLAKE3", {"b3sum": b3sum[i], "blake3-jit": node[i][0]}),
            ("xxh3", "XXH3-64", {"xxhsum": xxh64[i], "node-rs-xxhash": node[i][1]}),
            ("xxh3", "XXH3-128", {"xxhsum": xxh128[i], "node-rs-xxhash": node[i][2]}),
        ]
        for table, method, answers in rows:
            digest, source = agree(method, input_id, answers)
            tables[table].append(f"{input_id}\t{len(data)}\t{method}\t{digest}\t{source}")

    for table, lines in tables.items():
        with open(DATA / f"{table}-vectors.tsv", "w", encoding="ascii") as out:
            out.write("input_id\tlength\tmethod\tdigest\tsource\n")
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
