#!/usr/bin/python3
"""Compares what a streaming client played back with the renderer's file render of the same audio.

    stream_compare.py REFERENCE.wav PLAYED.wav [--max-residual-db DB] [--max-lag SECONDS]

Both files are WAV (16/24/32-bit integer or 32-bit float); sizes in a header are ignored when
they run past the end of the file, as streaming clients write them. The played file is lined up
with the reference by cross-correlation over its first seconds (the client may add silence at
the start), then the difference over the part both hold is measured against the reference:

    residual dB = 20 log10( rms(played - reference) / rms(reference) )

Prints the lag, the lengths and the residual; exits 1 when the residual is above the limit or the
played audio is shorter than 90 % of the reference."""

import argparse
import struct
import sys

import numpy as np


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = at + 8
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", data[body:body + 8])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", data[body + 24:body + 26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            end = body + size if size not in (0, 0xFFFFFFFF) and body + size <= len(data) else len(data)
            raw = data[body:end]
            break
        at = body + size + (size & 1)
    else:
        sys.exit(f"{path}: no audio")
    tag, channels, rate, bits = fmt
    width = bits // 8
    raw = raw[: len(raw) - len(raw) % (width * channels)]
    if tag == 3:
        samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    elif bits == 24:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        samples = ((b[:, 0] << 8 | b[:, 1] << 16 | b[:, 2] << 24).astype(np.int32) / 2.0**31)
    else:
        samples = np.frombuffer(raw, dtype={16: "<i2", 32: "<i4"}[bits]).astype(np.float64) / 2.0 ** (bits - 1)
    return samples.reshape(-1, channels), rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reference")
    parser.add_argument("played")
    parser.add_argument("--max-residual-db", type=float, default=-60.0)
    parser.add_argument("--max-lag", type=float, default=2.0)
    args = parser.parse_args()

    ref, rate = read_wav(args.reference)
    played, played_rate = read_wav(args.played)
    if rate != played_rate or ref.shape[1] != played.shape[1]:
        sys.exit(f"formats differ: {rate} Hz x{ref.shape[1]} against {played_rate} Hz x{played.shape[1]}")

    # The lag: where the reference's first seconds best match the played audio.
    window = min(len(ref), 5 * rate)
    max_lag = int(args.max_lag * rate)
    a = ref[:window, 0]
    b = played[: window + max_lag, 0]
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    correlation = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lag = int(np.argmax(correlation[: max_lag + 1]))

    overlap = min(len(ref), len(played) - lag)
    r = ref[:overlap]
    p = played[lag:lag + overlap]
    residual = np.sqrt(np.mean((p - r) ** 2)) / np.sqrt(np.mean(r**2))
    residual_db = 20 * np.log10(max(residual, 1e-12))
    worst = np.max(np.abs(p - r))
    print(f"lag {lag} samples ({lag / rate * 1000:.1f} ms); reference {len(ref) / rate:.3f} s, played {len(played) / rate:.3f} s, "
          f"compared {overlap / rate:.3f} s; residual {residual_db:.1f} dB; largest difference {worst * 32768:.1f} LSB of 16 bits")
    if overlap < 0.9 * len(ref):
        print("FAIL: the played audio holds less than 90 % of the reference")
        return 1
    if residual_db > args.max_residual_db:
        print(f"FAIL: residual above {args.max_residual_db} dB")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
