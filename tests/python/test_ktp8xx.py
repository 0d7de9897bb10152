# The Python module against the simulated CT and a recording of it.
import gc
import threading
import time

import numpy as np
import pytest

import ktp8xx


def test_version_and_api_level():
    assert isinstance(ktp8xx.__version__, str) and ktp8xx.__version__.count(".") >= 2
    assert isinstance(ktp8xx.api_version, int) and ktp8xx.api_version >= 1


def test_the_api_explains_itself():
    for doc, words in [(ktp8xx.open.__doc__, ["sim", "recording", "serial", "chip", "rate", "NoCtError"]),
                       (ktp8xx.Device.frames.__doc__, ["timeout", "lock"]),
                       (ktp8xx.Frames.__doc__, ["counts", "touches", "counter"]),
                       (ktp8xx.analyse.__doc__, ["peak_to_peak", "snr"])]:
        assert doc and all(word in doc for word in words), doc


def test_identity_names_the_controller_and_the_matrix(device):
    identity = device.identity
    assert identity["product"].startswith("KTP810")
    assert identity["firmware"] == "2.2"
    assert 1 <= identity["tx"] <= 15 and 1 <= identity["rx"] <= 10
    assert identity["ct_model"]


def test_a_batch_has_every_array_in_its_shape_and_type(device):
    batch = device.frames(50, timeout=30)
    tx, rx = device.identity["tx"], device.identity["rx"]
    assert len(batch) == 50
    for name, dtype in [("counts", np.uint16), ("references", np.uint16), ("deltas", np.int16),
                        ("prox", np.bool_), ("touch", np.bool_), ("snap", np.bool_)]:
        array = getattr(batch, name)
        assert array.shape == (50, tx, rx), name
        assert array.dtype == dtype, name
    assert batch.touches.shape == (50, 5, 4) and batch.touches.dtype == np.float32
    assert batch.gestures.shape == (50, 2)
    assert batch.touch_count.shape == (50,)
    assert batch.counter.dtype == np.uint64 and batch.time.dtype == np.float64
    # The simulated trackpad's channels count and are referenced.
    assert batch.counts.min() > 0 and batch.references.max() > 0
    # A batch is consecutive frames, in order.
    assert np.all(np.diff(batch.counter.astype(np.int64)) == 1)
    assert np.all(np.diff(batch.time) >= 0)
    # Points without a touch have no position.
    untouched = np.arange(5)[None, :] >= batch.touch_count[:, None]
    assert np.all(np.isnan(batch.touches[..., 0][untouched]))


def test_batches_of_a_stream_follow_each_other_without_gaps(device):
    counters = []
    for n, batch in enumerate(device.stream(batch=40, timeout=30)):
        counters.append(batch.counter)
        if n == 3:
            break
    joined = np.concatenate(counters).astype(np.int64)
    assert len(joined) == 160
    assert np.all(np.diff(joined) == 1)


def test_the_arrays_outlive_the_device(device):
    batch = device.frames(20, timeout=30)
    expected = batch.counts.copy()
    device.close()
    del device
    gc.collect()
    assert np.array_equal(batch.counts, expected)
    # The arrays share one block that numpy keeps alive: no copy was made for Python.
    assert batch.counts.base is not None and not batch.counts.flags.owndata


def test_a_closed_device_refuses_work(device):
    device.close()
    device.close()  # closing again is harmless
    with pytest.raises(ktp8xx.Error, match="closed"):
        device.frames(1)
    with pytest.raises(ktp8xx.Error, match="closed"):
        device.identity


def test_another_thread_runs_while_frames_are_awaited():
    # 20 frames a second: 40 frames take about two seconds, which the other thread must use.
    with ktp8xx.open("sim", rate=20) as ct:
        ticks = []
        stop = threading.Event()

        def count():
            while not stop.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.001)

        worker = threading.Thread(target=count)
        worker.start()
        try:
            start = time.monotonic()
            batch = ct.frames(40, timeout=60)
            end = time.monotonic()
        finally:
            stop.set()
            worker.join()
        assert len(batch) == 40
        during = [t for t in ticks if start <= t <= end]
        # The wait took well over a second; the other thread ran all through it.
        assert end - start > 1.0
        assert len(during) > 100
        assert max(np.diff([start] + during + [end])) < 0.5


def test_ctrl_c_ends_a_wait_for_frames():
    import _thread

    with ktp8xx.open("sim", rate=1) as ct:
        timer = threading.Timer(0.5, _thread.interrupt_main)
        timer.start()
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            ct.frames(1000)
        timer.join()
        assert time.monotonic() - start < 30


def test_closing_from_another_thread_ends_a_wait_for_frames():
    ct = ktp8xx.open("sim", rate=1)
    closer = threading.Timer(0.5, ct.close)
    closer.start()
    with pytest.raises(ktp8xx.Error, match="closed"):
        ct.frames(1000, timeout=60)
    closer.join()
    assert ct.closed


def test_two_simulated_cts_stream_side_by_side():
    with ktp8xx.open("sim", rate=100) as first, ktp8xx.open("sim", rate=100, chip="ktp820") as second:
        assert first.identity["ct_serial"] != second.identity["ct_serial"]
        assert second.identity["product"].startswith("KTP820")
        assert len(first.frames(20, timeout=30)) == 20
        assert len(second.frames(20, timeout=30)) == 20


def test_a_wait_that_is_too_short_raises_a_timeout():
    with ktp8xx.open("sim", rate=10) as ct:
        with pytest.raises(ktp8xx.TimeoutError, match="frames came within"):
            ct.frames(1000, timeout=0.3)
        # The device still delivers afterwards.
        assert len(ct.frames(2, timeout=30)) == 2


def test_a_recording_ends_with_a_short_batch_and_a_stream_stops(recording):
    with ktp8xx.open(recording) as rec:
        total = sum(len(batch) for batch in rec.stream(batch=64, timeout=30))
        assert total > 100  # three seconds at 200 frames a second, after the settling frames
        assert len(rec.frames(10, timeout=5)) == 0


def test_analyse_gives_the_noise_of_the_quiet_frames(device):
    batch = device.frames(200, timeout=30)
    figures = ktp8xx.analyse(batch)
    tx, rx = device.identity["tx"], device.identity["rx"]
    for name in ("noise_frames", "mean_count", "peak_to_peak", "rms", "signal_frames", "mean_delta", "snr"):
        assert figures[name].shape == (tx, rx), name
    # Per channel, the figures are those of the counts of its quiet frames (no touch point in
    # the frame, the channel neither in touch nor in prox) and the deltas of its touched ones.
    quiet = ~(batch.touch | batch.prox) & (batch.touch_count == 0)[:, None, None]
    np.testing.assert_array_equal(figures["noise_frames"], quiet.sum(axis=0))
    np.testing.assert_array_equal(figures["signal_frames"], batch.touch.sum(axis=0))
    assert figures["noise_frames"].sum() > 0
    counts = np.ma.masked_array(batch.counts.astype(np.int64), mask=~quiet)
    has = figures["noise_frames"] > 0
    np.testing.assert_array_equal(figures["peak_to_peak"][has], (counts.max(axis=0) - counts.min(axis=0))[has])
    np.testing.assert_allclose(figures["mean_count"][has], counts.mean(axis=0)[has])
    np.testing.assert_allclose(figures["rms"][has], counts.std(axis=0)[has], atol=1e-6)
    touched = figures["signal_frames"] > 0
    deltas = np.ma.masked_array(batch.deltas.astype(np.int64), mask=~batch.touch)
    np.testing.assert_allclose(figures["mean_delta"][touched], deltas.mean(axis=0)[touched])
    both = has & touched & (figures["peak_to_peak"] > 0)
    np.testing.assert_allclose(figures["snr"][both], (figures["mean_delta"] / figures["peak_to_peak"])[both])
    assert np.all(np.isnan(figures["snr"][~both]))


def test_errors_carry_the_programs_messages(tmp_path):
    with pytest.raises(ktp8xx.NoCtError, match="No Configuration Tool found"):
        ktp8xx.open("hid")
    with pytest.raises(ktp8xx.RecordingError):
        ktp8xx.open(tmp_path / "missing.txt")
    not_a_recording = tmp_path / "not-a-recording.txt"
    not_a_recording.write_text("hello\n")
    with pytest.raises(ktp8xx.RecordingError):
        ktp8xx.open(not_a_recording)
    with pytest.raises(ktp8xx.Error, match="ktp810, ktp820 or ktp830"):
        ktp8xx.open("sim", chip="ktp999")
    with pytest.raises(ktp8xx.Error, match="from 1 to 1000"):
        ktp8xx.open("sim", rate=5000)
    assert issubclass(ktp8xx.NoCtError, ktp8xx.Error)
    assert issubclass(ktp8xx.TimeoutError, TimeoutError)


@pytest.mark.parametrize("chip, product", [("ktp820", "KTP820"), ("ktp830", "KTP830")])
def test_the_simulated_chip_is_chosen_as_on_the_command_line(chip, product):
    with ktp8xx.open("sim", chip=chip) as ct:
        assert ct.identity["product"].startswith(product)


def test_list_cts_shows_the_open_simulated_ct(sim):
    listed = ktp8xx.list_cts(simulated=True)
    mine = [ct for ct in listed if ct["serial"] == sim.identity["ct_serial"]]
    assert len(mine) == 1
    assert mine[0]["model"] == sim.identity["ct_model"] == "UB40"
    assert mine[0]["ct_id"] == sim.identity["ct_id"] == 0
    assert all(set(ct) == {"path", "serial", "model", "ct_id"} for ct in listed)


# ---- Settings ----------------------------------------------------------------------------------

def spin_setting(settings, group):
    """A spin field of the group, with a value to change it to."""
    for info in settings.names():
        if info["group"] == group and "items" not in info and info["max"] - info["min"] >= 10:
            return info
    raise AssertionError(f"no spin in {group}")


def test_setting_names_list_groups_and_ranges(device):
    names = device.settings.names()
    assert len(names) > 50
    assert all(info["min"] <= info["max"] for info in names)
    groups = {info["group"] for info in names}
    assert {"ATI", "Thresholds", "Timings"} <= groups
    values = device.settings.values()
    assert set(values) <= {info["name"] for info in names}


def test_a_written_value_reaches_the_chip_and_reads_back(sim):
    info = spin_setting(sim.settings, "Thresholds")
    name = info["name"]
    before = sim.settings.read()[name]
    new = info["min"] + 1 if before != info["min"] + 1 else info["min"] + 2
    sim.settings[name] = new
    assert sim.settings[name] == new
    assert sim.settings.read()[name] == new  # read from the chip again


def test_refused_settings_leave_the_chip_unchanged(sim):
    before = sim.settings.read()
    info = spin_setting(sim.settings, "Thresholds")
    with pytest.raises(ktp8xx.SettingsRefusedError, match="must be from"):
        sim.settings.write({info["name"]: info["max"] + 1})
    with pytest.raises(ktp8xx.SettingsRefusedError, match="no setting"):
        sim.settings.write({"NoSuchControl": 1})
    # A value the settings window itself refuses, with its own message: no timeout for Idle.
    # The other value of the same write is not written either.
    with pytest.raises(ktp8xx.SettingsRefusedError, match="Idle mode is not allowed"):
        sim.settings.write({"IdleTimeoutSpin": 255, info["name"]: info["min"]})
    assert sim.settings.read() == before


def test_settings_files_round_trip_and_bad_files_are_refused(sim, tmp_path):
    info = spin_setting(sim.settings, "Thresholds")
    name = info["name"]
    saved = tmp_path / "saved.ini"
    sim.settings.save(saved)
    original = sim.settings[name]
    sim.settings[name] = info["min"] + (3 if original != info["min"] + 3 else 4)
    sim.settings.load(saved)
    assert sim.settings.read()[name] == original
    bad = tmp_path / "bad.ini"
    bad.write_text("[IC]\nDevice=SOMETHING ELSE\n")
    before = sim.settings.read()
    with pytest.raises(ktp8xx.SettingsRefusedError):
        sim.settings.load(bad)
    assert sim.settings.read() == before


def test_a_recording_has_settings_to_read_but_none_to_write(recording):
    with ktp8xx.open(recording) as rec:
        values = rec.settings.read()
        assert values
        name = next(iter(values))
        with pytest.raises(ktp8xx.Error, match="recording"):
            rec.settings.write({name: values[name]})


# ---- The end-of-line test ----------------------------------------------------------------------

LIMITS_HEAD = "[limits]\nversion=1\nproduct=40\nproject=15\nfirmware=2.2\ntx=10\nrx=8\n[provenance]\nunits=0\nmethod=by hand\n"


# The simulated finger moves over the unit: the noise test looks at no channel in the passing case.
ALL_CHANNELS = " ".join(f"t{t}r{r}" for t in range(10) for r in range(8))


@pytest.mark.parametrize("limits, verdict, failed_test", [
    (f"[ignore]\nchannels={ALL_CHANNELS}\n[count]\nmin=1\nmax=65535\n", "pass", None),
    ("[count]\nmin=60000\n", "fail", "electrical"),
])
def test_check_gives_the_verdict_of_the_production_test(sim, tmp_path, limits, verdict, failed_test):
    path = tmp_path / "limits.ini"
    path.write_text(LIMITS_HEAD + limits)
    result = sim.check(path)
    assert result["verdict"] == verdict, result
    assert result["failed_test"] == failed_test
    assert result["ct_serial"] == sim.identity["ct_serial"]
    assert {"unit_id", "failures", "run_id", "frames", "missed"} <= set(result)
    if verdict == "fail":
        assert result["failures"] and all(f["test"] == "electrical" for f in result["failures"])
    # The session streams again afterwards.
    assert len(sim.frames(10, timeout=30)) == 10


def test_check_refuses_limits_that_do_not_fit(sim, tmp_path):
    path = tmp_path / "limits.ini"
    path.write_text("[limits]\nversion=2\n")
    with pytest.raises(ktp8xx.Error):
        sim.check(path)
    assert len(sim.frames(10, timeout=30)) == 10


def test_a_recording_replays_the_frames_the_ct_gave(tmp_path):
    path = tmp_path / "live.txt"
    with ktp8xx.open("sim", rate=100) as ct:
        recorder = threading.Thread(target=ct.record, args=(path, 2.5))
        recorder.start()
        time.sleep(0.5)
        live = ct.frames(80, timeout=30)
        recorder.join()
    with ktp8xx.open(path) as rec:
        replayed = ktp8xx.Frames.concatenate(list(rec.stream(batch=50, timeout=30)))
    # The live frames are found, in order, among the replayed ones.
    first = [i for i in range(len(replayed)) if np.array_equal(replayed.counts[i], live.counts[0])]
    assert first, "the first live frame is not in the recording"
    start = first[0]
    for name in ("counts", "references", "deltas", "touch", "prox", "snap", "touch_count", "gestures"):
        np.testing.assert_array_equal(getattr(replayed, name)[start:start + 80], getattr(live, name), err_msg=name)
    np.testing.assert_array_equal(np.isnan(replayed.touches[start:start + 80]), np.isnan(live.touches))
