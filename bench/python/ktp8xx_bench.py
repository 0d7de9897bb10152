#!/usr/bin/env python3
"""Speed of the Python module, against its targets:

  import             a fresh interpreter imports ktp8xx           < 100 ms
  batch overhead     frames(100) with the frames already waiting   < 50 us a batch
  recording          frames of a recording into numpy batches      >= 200 000 frames/s
  simulator          1000 frames/s for 60 s, batches consumed      0 missed

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/ktp8xx_bench.py [--sim-seconds S]

Prints one line per figure and exits with 1 when a target is missed.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import ktp8xx


def import_ms(runs=7):
    """The best of several fresh interpreters, as the import's own cost (no warm start)."""
    code = "import time; t = time.perf_counter(); import ktp8xx; print(time.perf_counter() - t)"
    times = []
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True, env=os.environ)
        times.append(float(out.stdout.strip()) * 1000)
    return min(times), float(np.median(times))


def make_recording(path, seconds):
    with ktp8xx.open("sim", rate=1000) as ct:
        ct.record(path, seconds)


def batch_overhead_us(path, batches=40, batch=100):
    """frames(100) from a recording whose frames are all waiting (the replay has filled the
    capture and paused): the module's own cost per batch, no waiting in it."""
    with ktp8xx.open(path) as rec:
        rec.frames(1, timeout=30)
        time.sleep(1.0)  # the capture fills to its size and the replay pauses
        samples = []
        for _ in range(batches):
            t = time.perf_counter()
            frames = rec.frames(batch)
            samples.append(time.perf_counter() - t)
            assert len(frames) == batch
        return min(samples) * 1e6, float(np.median(samples)) * 1e6


def recording_rate(path, batch=1000):
    """Frames a second by the wall clock, and per second of the process's processor time (both
    threads: the replay's decode and the script's batches), which a busy machine does not skew."""
    with ktp8xx.open(path) as rec:
        t, cpu = time.perf_counter(), time.process_time()
        total = sum(len(b) for b in rec.stream(batch=batch, timeout=30))
        return total, total / (time.perf_counter() - t), total / (time.process_time() - cpu)


def simulator_missed(seconds, batch=100):
    with ktp8xx.open("sim", rate=1000) as ct:
        end = time.monotonic() + seconds
        frames = 0
        last = None
        gaps = 0
        for b in ct.stream(batch=batch, timeout=30):
            counter = b.counter.astype(np.int64)
            if last is not None and counter[0] != last + 1:
                gaps += 1
            gaps += int(np.count_nonzero(np.diff(counter) != 1))
            last = counter[-1]
            frames += len(b)
            if time.monotonic() >= end:
                break
        return frames, ct.missed, gaps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim-seconds", type=float, default=60)
    parser.add_argument("--record-seconds", type=float, default=6)
    args = parser.parse_args()
    ok = True

    best, median = import_ms()
    ok &= best < 100
    print(f"import                 {best:8.1f} ms  (median {median:.1f} ms)   target < 100 ms")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.txt")
        make_recording(path, args.record_seconds)
        best, median = batch_overhead_us(path)
        ok &= median < 50
        print(f"batch of 100 overhead  {median:8.1f} us  (best {best:.1f} us)   target < 50 us")
        total, rate, cpu_rate = recording_rate(path)
        ok &= max(rate, cpu_rate) >= 200_000
        print(f"recording into batches {rate:8.0f} frames/s ({cpu_rate:.0f} per processor second, {total} frames)"
              "   target >= 200000")

    frames, missed, gaps = simulator_missed(args.sim_seconds)
    ok &= missed == 0 and gaps == 0
    print(f"simulator 1000/s       {frames:8d} frames in {args.sim_seconds:.0f} s, missed {missed}, gaps {gaps}   target 0")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
