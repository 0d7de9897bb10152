"""KTP8XX-R200 trackpad controllers from Python.

Open a CT, the built-in simulated CT or a recording with :func:`open`, read and
write the chip's settings, and take the decoded frames in batches as numpy
arrays. The module runs the program's own libraries in this process: the same
start sequence, settings transfer, settings files, recording and analysis as
the program, with the same messages.

    import ktp8xx
    with ktp8xx.open("sim") as ct:
        batch = ct.frames(1000)
        print(batch.deltas.mean(axis=0))
"""

import atexit as _atexit
import os as _os
import threading as _threading
import time as _time

from . import _ktp8xx
from ._ktp8xx import (  # noqa: F401  (the exceptions are part of the API)
    CommunicationError,
    Error,
    NoCtError,
    RecordingError,
    SettingsRefusedError,
    TimeoutError,
)

__version__ = "1.0.0"
#: Raised on every incompatible change of the API.
api_version = 1

__all__ = [
    "open", "list_cts", "analyse", "Device", "Frames", "Settings",
    "Error", "NoCtError", "CommunicationError", "SettingsRefusedError", "RecordingError", "TimeoutError",
    "api_version", "__version__",
]


def _data_dir():
    """The folder of the program's data (the memory map): KTP8XX_DATA, the installed program's
    folder, or the build tree's."""
    here = _os.path.dirname(_os.path.abspath(__file__))
    candidates = [
        _os.environ.get("KTP8XX_DATA", ""),
        # <prefix>/lib/python3/dist-packages/ktp8xx -> <prefix>/lib/ktp8xx-r200
        _os.path.join(here, "..", "..", "..", "ktp8xx-r200"),
        "/usr/lib/ktp8xx-r200",
        # <build>/python/ktp8xx -> <build>/bin
        _os.path.join(here, "..", "..", "bin"),
    ]
    for folder in candidates:
        if folder and _os.path.isdir(_os.path.join(folder, "Memory Map")):
            return _os.path.abspath(folder)
    return _os.path.abspath(candidates[1])


_open_devices = set()
_open_lock = _threading.Lock()


def _shutdown():
    with _open_lock:
        devices = list(_open_devices)
    for device in devices:
        device.close()
    _ktp8xx.shutdown()


_atexit.register(_shutdown)


class Frames:
    """A batch of decoded frames, each array with one row per frame.

    The arrays own their memory (filled once by the library, never copied again)
    and stay valid after the device is closed.

    Attributes:
        counts: uint16 (n, tx, rx), the channel counts.
        references: uint16 (n, tx, rx), the long-term averages.
        deltas: int16 (n, tx, rx).
        prox, touch, snap: bool (n, tx, rx), the channel status bits.
        touches: float32 (n, 5, 4), per touch point x, y, strength, area; x and
            y are NaN where the point has no touch.
        touch_count: uint8 (n,), the touch points the frame reports.
        gestures: uint8 (n, 2), the two gesture event bytes.
        counter: uint64 (n,), the frame's number since the device was opened
            (a gap is a frame this process did not keep).
        time: float64 (n,), seconds: since opening for a CT, the recorded time
            for a recording.
    """

    __slots__ = ("counts", "references", "deltas", "prox", "touch", "snap", "touches",
                 "touch_count", "gestures", "counter", "time")

    def __init__(self, arrays):
        for name in self.__slots__:
            setattr(self, name, arrays[name])

    def __len__(self):
        return len(self.counter)

    @classmethod
    def concatenate(cls, batches):
        """One batch of the frames of several batches, in order (the arrays are copied)."""
        import numpy as np  # imported on use: importing ktp8xx stays quick

        return cls({name: np.concatenate([getattr(b, name) for b in batches]) for name in cls.__slots__})

    def __repr__(self):
        shape = self.counts.shape
        return f"<ktp8xx.Frames n={shape[0]} tx={shape[1]} rx={shape[2]}>"


class Settings:
    """The chip's settings by field name, as the settings window shows them.

    Reading an item gives the value the window shows now (after the last read
    or write); assigning one writes it as the settings window's Apply does and
    reads the chip back. Values are a spin's number, a list's item index, or 0/1
    for a check box. A refused value raises SettingsRefusedError and leaves the
    chip as it was.
    """

    def __init__(self, device):
        self._device = device

    def names(self):
        """Every field: a list of dicts with name, group, caption, unit, min, max (and items for lists)."""
        return self._device._native().setting_names()

    def read(self):
        """Reads the chip's whole settings image again and returns every field's value as a dict."""
        native = self._device._native()
        native.read_settings()
        return native.settings()

    def values(self):
        """Every field's value as last read or written, without asking the chip."""
        return self._device._native().settings()

    def write(self, values):
        """Writes the fields of the dict values through the settings transfer, then reads the chip
        back. Every value is checked first; a refusal raises SettingsRefusedError and nothing is
        written."""
        self._device._native().write_settings(dict(values))

    def save(self, path):
        """Reads the chip's settings image and saves it as a settings file."""
        self._device._native().save_settings(_os.fspath(path))

    def load(self, path):
        """Loads a settings file (either layout) into the chip with the program's checks; a file
        that is refused raises SettingsRefusedError and nothing is written."""
        self._device._native().load_settings(_os.fspath(path))

    def __getitem__(self, name):
        values = self._device._native().settings()
        if name not in values:
            raise KeyError(name)
        return values[name]

    def __setitem__(self, name, value):
        self.write({name: value})

    def __contains__(self, name):
        return name in self._device._native().settings()

    def __iter__(self):
        return iter(self._device._native().settings())

    def __len__(self):
        return len(self._device._native().settings())

    def keys(self):
        return self._device._native().settings().keys()

    def items(self):
        return self._device._native().settings().items()


class Device:
    """An open CT, simulated CT or recording (made by :func:`open`).

    A context manager: leaving the block closes it (stream stopped, DUT powered off).
    """

    def __init__(self, native):
        self._device = native
        self.settings = Settings(self)
        with _open_lock:
            _open_devices.add(self)

    def _native(self):
        if self._device is None:
            raise Error("The device is closed.")
        return self._device

    @property
    def identity(self):
        """A dict: product, product_number, project, firmware, tx, rx, ct_model, ct_serial, ct_id, source."""
        return self._native().identity()

    @property
    def missed(self):
        """Frames lost so far: those the stream reported missing and those that found no room
        while the script did not take them."""
        return self._native().missed()

    def frames(self, n, timeout=None):
        """The next n frames as one :class:`Frames` batch.

        From a CT: the frames decoded after the call. From a recording: the next n
        frames of the recording (fewer at its end, none once it has ended).
        The interpreter lock is released while the frames come. With timeout
        (seconds), raises ktp8xx.TimeoutError when they do not all come in time.
        """
        return Frames(self._native().take(int(n), -1.0 if timeout is None else float(timeout), True))

    def stream(self, batch=100, timeout=None):
        """An iterator of :class:`Frames` batches of batch frames each, without gaps between
        them, until the loop stops (or a recording ends)."""
        native = self._native()
        native.arm(True)
        try:
            while True:
                frames = Frames(native.take(int(batch), -1.0 if timeout is None else float(timeout), False))
                if len(frames) == 0:
                    return
                yield frames
                if len(frames) < batch:
                    return
        finally:
            if self._device is not None:
                native.disarm()

    def record(self, path, seconds):
        """Records the session to path (the program's recording format) for seconds; the
        recording replays with open(path). The interpreter is free meanwhile."""
        native = self._native()
        native.start_recording(_os.fspath(path))
        try:
            _time.sleep(float(seconds))
        finally:
            native.stop_recording()

    def check(self, limits):
        """The end-of-line test of this unit against a limits file, as --check runs it: the
        verdict as the same dict as --check's JSON line (verdict, unit_id, ct_serial, failures,
        failed_test, run_id, error). The session lets go of the CT during the test and starts
        again afterwards; nothing is stored in the results store."""
        import json

        return json.loads(self._native().check(_os.fspath(limits)))

    def close(self):
        """Stops the stream and powers the DUT off (a recording: stops replaying). Idempotent."""
        if self._device is None:
            return
        self._device.close()
        self._device = None
        with _open_lock:
            _open_devices.discard(self)

    @property
    def closed(self):
        return self._device is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        if self._device is None:
            return "<ktp8xx.Device closed>"
        i = self.identity
        return f"<ktp8xx.Device {i['source']} {i['product']} {i['tx']}x{i['rx']}>"


def open(source="hid", *, serial=None, path=None, chip=None, rate=None):  # noqa: A001 (as io.open)
    """Opens a frame source and starts it as the Start button does.

    Args:
        source: "hid" for a real CT (the first, or the one of serial or path),
            "sim" for the built-in simulated CT, or the file name of a recording
            (replayed as fast as the script takes its frames, nothing lost).
        serial: "hid": the CT's serial number.
        path: "hid": the CT's device path (as list_cts() gives it).
        chip: "sim": "ktp810", "ktp820" or "ktp830" (as --sim-chip).
        rate: "sim": frames per second, 1 to 1000 (as --report-rate).

    Returns:
        A :class:`Device`, usable as a context manager.

    Raises:
        NoCtError: no CT (or not the one asked for).
        CommunicationError: the CT or the chip did not answer; the start failed.
        RecordingError: the recording cannot be replayed.
        Error: anything else the program refuses, with its message.
    """
    if source != "hid" and (serial is not None or path is not None):
        raise ValueError("serial and path choose a real CT: use source='hid'.")
    if source != "sim" and (chip is not None or rate is not None):
        raise ValueError("chip and rate set the simulated CT: use source='sim'.")
    if source not in ("hid", "sim"):
        source = _os.fspath(source)
        if not _os.path.exists(source):
            raise RecordingError(f"The recording {source} does not exist.")
    native = _ktp8xx.Device(source, serial or "", path or "", chip or "", int(rate or 0), _data_dir())
    return Device(native)


def list_cts(simulated=False):
    """The CTs connected: a list of dicts with path, serial, model and ct_id (as the CT answered
    a device of this process that has it open; None for a CT no device here has asked). With
    simulated, the simulated CTs of this process instead."""
    cts = _ktp8xx.list_cts(bool(simulated))
    with _open_lock:
        devices = list(_open_devices)
    known = {}
    for device in devices:
        try:
            identity = device.identity
        except Error:
            continue
        if identity["ct_serial"]:
            known[identity["ct_serial"]] = identity["ct_id"]
    for ct in cts:
        if ct["ct_id"] is None:
            ct["ct_id"] = known.get(ct["serial"])
    return cts


def analyse(frames):
    """The noise analysis of --analyse over a batch (one window of all its frames).

    Per channel, arrays of shape (tx, rx): noise_frames (quiet frames), mean_count,
    peak_to_peak and rms (noise of the counts while quiet), signal_frames (frames in
    touch), mean_delta and snr (mean delta / peak-to-peak; NaN where unknown).
    """
    return _ktp8xx.analyse(frames.counts, frames.deltas, frames.prox, frames.touch, frames.touch_count)
