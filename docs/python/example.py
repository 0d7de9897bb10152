#!/usr/bin/env python3
"""The worked example of docs/python.md: open the simulated CT, stream 1000 frames, and plot the
mean delta of every channel as a heat map beside the noise (peak to peak) of every channel.

    PYTHONPATH=build/release/python /usr/bin/python3 docs/python/example.py docs/pictures/python-example.png
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed: the picture goes to a file
import matplotlib.pyplot as plt
import numpy as np

import ktp8xx

out = sys.argv[1] if len(sys.argv) > 1 else "python-example.png"

with ktp8xx.open("sim", rate=1000) as ct:
    print(ct.identity)
    batches = [batch for _, batch in zip(range(10), ct.stream(batch=100))]
    missed = ct.missed

frames = ktp8xx.Frames.concatenate(batches)  # the 1000 frames as one batch
deltas = frames.deltas  # (1000, tx, rx)
noise = ktp8xx.analyse(frames)
print(f"{len(frames)} frames, {missed} missed")

fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4.5))
heat = left.imshow(deltas.mean(axis=0), cmap="viridis", origin="upper")
left.set_title("Mean delta per channel (1000 frames)")
left.set_xlabel("Rx")
left.set_ylabel("Tx")
fig.colorbar(heat, ax=left, shrink=0.8)

tx, rx = noise["peak_to_peak"].shape
channel = np.arange(tx * rx)
right.bar(channel, noise["peak_to_peak"].ravel(), color="tab:orange", label="peak to peak")
right.plot(channel, noise["rms"].ravel(), color="tab:blue", marker=".", linestyle="", label="RMS")
right.set_title("Noise per channel (counts)")
right.set_xlabel(f"channel (Tx x {rx} + Rx)")
right.legend()
fig.tight_layout()
fig.savefig(out, dpi=100)
print("saved", out)
