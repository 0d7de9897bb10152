// The extension module behind the ktp8xx package: devices opened on the Qt thread, frames handed
// out in batches as numpy arrays that own their memory, the noise analysis and the errors. The
// package's Python layer (ktp8xx/__init__.py) gives it its documented shape.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "analysis/NoiseAnalysis.h"
#include "python/QtThread.h"
#include "python/ScriptDevice.h"

namespace py = pybind11;

namespace {

// The module's exception classes, set at import.
PyObject* ErrorClass = nullptr;
PyObject* NoCtErrorClass = nullptr;
PyObject* CommunicationErrorClass = nullptr;
PyObject* SettingsRefusedErrorClass = nullptr;
PyObject* RecordingErrorClass = nullptr;
PyObject* TimeoutErrorClass = nullptr;

// The Python error is set first, so pybind11 passes this exact class and message on to the script
// when error_already_set propagates.
[[noreturn]] void Raise(PyObject* Class, const std::string& Message) {
  PyErr_SetString(Class, Message.c_str());
  throw py::error_already_set();
}

constexpr int kSignalCheckMs = 100;  // a wait for frames looks at Ctrl+C this often

// One device as Python holds it. The device itself lives on the Qt thread: it is made there, and
// the last of its owners deletes it there (a reader on another thread may still hold it while it
// is being closed). The member is read and changed only with the interpreter lock held.
class TPyDevice {
public:
  // Identity and capacity are copied here on the Qt thread, so Identity() and Take can read them
  // later without going to that thread.
  explicit TPyDevice(const TOpenRequest& Request) {
    py::gil_scoped_release Free;
    TQtThread::Instance().Run([&] {
      // The deleter runs on whichever thread drops the last owner, and hands the delete itself to
      // the Qt thread.
      FDevice = std::shared_ptr<TScriptDevice>(new TScriptDevice(Request), [](TScriptDevice* Device) {
        TQtThread::Instance().Run([Device] { delete Device; });
      });
      FIdentity = FDevice->Identity();
      FCapacity = FDevice->Capture().Capacity();
    });
  }
  ~TPyDevice() { Close(); }

  void Close() {
    std::shared_ptr<TScriptDevice> Device = std::move(FDevice);  // closed for every caller from here on
    if (!Device) return;
    Device->Capture().Cancel();  // a reader waiting on another thread lets go
    // The interpreter is freed while this waits for a Call in progress and for the Qt thread, so
    // other Python threads keep running meanwhile.
    py::gil_scoped_release Free;
    std::lock_guard Lock(FCallLock);
    TQtThread::Instance().Run([&Device] { Device->Close(); });
    // If this was the last owner, the deleter runs here, still with the interpreter free; a reader
    // holding its own copy delays the delete until it lets go.
    Device.reset();
  }
  bool Closed() const { return !FDevice; }

  py::dict Identity() const {
    Require();
    py::dict Id;
    Id["product"] = FIdentity.Product;
    Id["product_number"] = FIdentity.ProductNumber;
    Id["project"] = FIdentity.ProjectNumber;
    // Major 2 and Minor 5 give "2.5".
    Id["firmware"] = std::to_string(FIdentity.Major) + "." + std::to_string(FIdentity.Minor);
    Id["tx"] = FIdentity.Tx;
    Id["rx"] = FIdentity.Rx;
    Id["ct_model"] = FIdentity.CtModel;
    Id["ct_id"] = FIdentity.CtId;
    Id["ct_serial"] = FIdentity.CtSerial;
    Id["source"] = FIdentity.Source;
    return Id;
  }

  // Frames are kept from now on (Flush: the ones kept before are dropped).
  void Arm(bool Flush) { Device()->Capture().Arm(Flush); }
  // Unlike Arm, a closed device is not an error here: the call does nothing.
  void Disarm() {
    if (FDevice) FDevice->Capture().Disarm();
  }

  // The next Count frames as one batch: a dict of arrays; fewer at a recording's end. Fresh: the
  // frames come after the call (the capture is armed for this call alone).
  py::dict Take(size_t Count, double Timeout, bool Fresh);

  uint64_t Missed() {
    uint64_t Missed = 0;
    Call([&Missed](TScriptDevice& Device) { Missed = Device.FramesMissed(); });
    return Missed;
  }

  // Work on the Qt thread, one call at a time, with the interpreter free meanwhile.
  template <typename F>
  void Call(F&& Work) {
    // Held keeps the device alive even if Close runs meanwhile; the Closed() check on the Qt
    // thread turns a call after closing into a Failure, which the translator raises as Error.
    std::shared_ptr<TScriptDevice> Held = Device();
    py::gil_scoped_release Free;
    std::lock_guard Lock(FCallLock);
    TQtThread::Instance().Run([&] {
      if (Held->Closed()) throw TScriptError(TScriptError::TKind::Failure, "The device is closed.");
      Work(*Held);
    });
  }

private:
  void Require() const {
    if (!FDevice) Raise(ErrorClass, "The device is closed.");
  }
  std::shared_ptr<TScriptDevice> Device() const {
    Require();
    return FDevice;
  }

  std::shared_ptr<TScriptDevice> FDevice;
  TIdentity FIdentity;
  size_t FCapacity = 0;
  std::mutex FCallLock;  // one call on the Qt thread at a time
  std::mutex FReadLock;  // one reader of the frames at a time
};

// A batch's memory: one block, freed when the last array of the batch goes.
struct TBatchLayout {
  size_t N, Channels;
  size_t Counts, References, Deltas, Prox, Touch, Snap, Touches, Gestures, TouchCount, Counter, Time, Bytes;
  // Each array starts at the next multiple of 8 bytes. With Channels 6 and N 3, Counts takes 36
  // bytes, so the next array starts 4 bytes later at a multiple of 8. This keeps the uint64_t,
  // double and float arrays aligned.
  TBatchLayout(size_t N, size_t Channels) : N(N), Channels(Channels) {
    size_t At = 0;
    const auto Place = [&At](size_t Size, size_t Align) {
      At = (At + Align - 1) / Align * Align;
      const size_t Start = At;
      At += Size;
      return Start;
    };
    Counter = Place(N * 8, 8);
    Time = Place(N * 8, 8);
    Touches = Place(N * kLivePoints * 4 * 4, 8);
    Counts = Place(N * Channels * 2, 8);
    References = Place(N * Channels * 2, 8);
    Deltas = Place(N * Channels * 2, 8);
    Prox = Place(N * Channels, 8);
    Touch = Place(N * Channels, 8);
    Snap = Place(N * Channels, 8);
    Gestures = Place(N * 2, 8);
    TouchCount = Place(N, 8);
    // The block is never requested as zero bytes.
    Bytes = std::max<size_t>(At, 8);
  }
};

py::dict TPyDevice::Take(size_t Count, double Timeout, bool Fresh) {
  const std::shared_ptr<TScriptDevice> Held = Device();
  if (Count == 0) Raise(PyExc_ValueError, "n must be at least 1.");
  TFrameCapture& Capture = Held->Capture();
  // Disarms on every way out of Take, exceptions included, but only when this call armed the
  // capture.
  struct TArmed {
    TFrameCapture* Capture;
    ~TArmed() {
      if (Capture) Capture->Disarm();
    }
  } Armed{Fresh ? &Capture : nullptr};
  // Flushing drops frames waiting from before the call, except for a lossless source, whose frames
  // are all kept.
  if (Fresh) Capture.Arm(true);
  const int Tx = FIdentity.Tx, Rx = FIdentity.Rx;
  const TBatchLayout L(Count, static_cast<size_t>(Tx * Rx));
  uint8_t* Block = static_cast<uint8_t*>(std::malloc(L.Bytes));
  if (!Block) throw std::bad_alloc();
  // Every array made below shares this capsule, so the block is freed when the last of them goes;
  // an error raised before any array is made frees it when Owner is destroyed.
  py::capsule Owner(Block, [](void* p) { std::free(p); });
  // Frame Index of the batch from a captured frame: the channels in use, row by row.
  const auto Fill = [&](const TCapturedFrame& F, size_t i) {
    uint16_t* Counts = reinterpret_cast<uint16_t*>(Block + L.Counts) + i * L.Channels;
    uint16_t* References = reinterpret_cast<uint16_t*>(Block + L.References) + i * L.Channels;
    int16_t* Deltas = reinterpret_cast<int16_t*>(Block + L.Deltas) + i * L.Channels;
    bool* Prox = reinterpret_cast<bool*>(Block + L.Prox) + i * L.Channels;
    bool* Touch = reinterpret_cast<bool*>(Block + L.Touch) + i * L.Channels;
    bool* Snap = reinterpret_cast<bool*>(Block + L.Snap) + i * L.Channels;
    for (int t = 0, k = 0; t < Tx; ++t)
      for (int r = 0; r < Rx; ++r, ++k) {
        // A captured frame keeps each Tx row kLiveColumns wide; the batch packs only Tx x Rx
        // channels. With Rx 3, k 3 (t 1, r 0) reads c = kLiveColumns.
        const size_t c = static_cast<size_t>(t * kLiveColumns + r);
        Counts[k] = F.Counts[c];
        References[k] = F.References[c];
        Deltas[k] = F.Deltas[c];
        Prox[k] = F.Prox[c];
        Touch[k] = F.Touch[c];
        Snap[k] = F.Snap[c];
      }
    std::copy(F.Touches.begin(), F.Touches.end(), reinterpret_cast<float*>(Block + L.Touches) + i * kLivePoints * 4);
    Block[L.Gestures + 2 * i] = F.Gestures[0];
    Block[L.Gestures + 2 * i + 1] = F.Gestures[1];
    Block[L.TouchCount + i] = F.TouchCount;
    reinterpret_cast<uint64_t*>(Block + L.Counter)[i] = F.Counter;
    reinterpret_cast<double*>(Block + L.Time)[i] = F.Time;
  };
  size_t Got = 0;
  bool Cancelled = false, Ended = false;
  std::string EndMessage;
  {
    // The wait happens without the interpreter lock; FReadLock makes a second reader of this
    // device queue here.
    py::gil_scoped_release Free;
    std::lock_guard Read(FReadLock);
    const auto Start = std::chrono::steady_clock::now();
    // A batch larger than half the capture is taken in parts, each as soon as it is there, so
    // that the capture keeps room for the frames that come while a part is copied.
    const size_t MaxPart = Count <= FCapacity / 2 ? Count : FCapacity / 2;
    while (Got < Count && !Cancelled && !Ended) {
      const size_t Part = std::min(Count - Got, MaxPart);
      bool Ready = false;
      for (;;) {
        // Waits in slices of at most kSignalCheckMs, so Ctrl+C is seen between them. A negative
        // Timeout has no deadline. With Timeout 0.25 s and 180 ms gone, Left is 70, so the slice
        // is 70 ms.
        int Slice = kSignalCheckMs;
        if (Timeout >= 0) {
          const double Left =
              Timeout * 1000 - std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
          // The deadline has passed with Ready still false; whatever is waiting is still taken
          // below.
          if (Left <= 0) break;
          Slice = std::min<int>(Slice, static_cast<int>(std::ceil(Left)));
        }
        if ((Ready = Capture.Wait(Part, Slice))) break;
        py::gil_scoped_acquire Interpreter;
        // The exception leaves Take: TArmed disarms and the capsule frees the block.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      }
      // Close cancels the capture, so a cancelled wait means the device is going away and nothing
      // more is taken.
      Cancelled = Capture.Cancelled();
      if (Cancelled) break;
      const size_t Base = Got;
      // Base shifts the part's indices past the frames already filled: a second part of 4096
      // starts at row 4096.
      Got += Capture.Take(Part, [&](const TCapturedFrame& F, size_t i) { Fill(F, Base + i); });
      // An ended source counts as ended only once nothing waits, so frames it left behind are
      // taken on the next pass.
      Ended = Capture.Ended() && Capture.Waiting() == 0;
      // After a timeout, the frames that came were taken above; the loop stops here.
      if (!Ready) break;  // the time is up
    }
    // Read again so the checks below know whether the source ended, whatever stopped the loop.
    Ended = Capture.Ended();
    EndMessage = Capture.EndMessage();
  }
  // The device may be closed from here on: only what was taken above is used.
  if (Cancelled) Raise(ErrorClass, "The device is closed.");
  // A short batch from an ended source is returned as it is; only a source still running makes it
  // a timeout.
  if (Got < Count && !Ended)
    Raise(TimeoutErrorClass, "Only " + std::to_string(Got) + " of " + std::to_string(Count) + " frames came within " +
                                 std::to_string(Timeout) + " s.");
  // An empty batch raises RecordingError only if the source gave a reason; without one,
  // zero-length arrays are returned.
  if (Got == 0 && Ended && !EndMessage.empty()) Raise(RecordingErrorClass, EndMessage);
  const py::ssize_t n = static_cast<py::ssize_t>(Got);
  // Each grid has shape (n, Tx, Rx) in C order over the packed block. Only Got rows are exposed,
  // though the block was sized for Count.
  const auto Grid = [&](auto Type, size_t Offset) {
    using T = decltype(Type);
    return py::array_t<T>({n, static_cast<py::ssize_t>(Tx), static_cast<py::ssize_t>(Rx)},
                          reinterpret_cast<T*>(Block + Offset), Owner);
  };
  py::dict Batch;
  Batch["counts"] = Grid(uint16_t{}, L.Counts);
  Batch["references"] = Grid(uint16_t{}, L.References);
  Batch["deltas"] = Grid(int16_t{}, L.Deltas);
  Batch["prox"] = Grid(bool{}, L.Prox);
  Batch["touch"] = Grid(bool{}, L.Touch);
  Batch["snap"] = Grid(bool{}, L.Snap);
  Batch["touches"] = py::array_t<float>({n, static_cast<py::ssize_t>(kLivePoints), py::ssize_t{4}},
                                        reinterpret_cast<float*>(Block + L.Touches), Owner);
  Batch["gestures"] = py::array_t<uint8_t>({n, py::ssize_t{2}}, Block + L.Gestures, Owner);
  Batch["touch_count"] = py::array_t<uint8_t>({n}, Block + L.TouchCount, Owner);
  Batch["counter"] = py::array_t<uint64_t>({n}, reinterpret_cast<uint64_t*>(Block + L.Counter), Owner);
  Batch["time"] = py::array_t<double>({n}, reinterpret_cast<double*>(Block + L.Time), Owner);
  return Batch;
}

// The noise analysis of --analyse over a batch: every frame taken in one window.
py::dict Analyse(py::array_t<uint16_t, py::array::c_style | py::array::forcecast> Counts,
                 py::array_t<int16_t, py::array::c_style | py::array::forcecast> Deltas,
                 py::array_t<bool, py::array::c_style | py::array::forcecast> Prox,
                 py::array_t<bool, py::array::c_style | py::array::forcecast> Touch,
                 py::array_t<uint8_t, py::array::c_style | py::array::forcecast> TouchCount) {
  if (Counts.ndim() != 3) Raise(PyExc_ValueError, "counts must have the shape (n, tx, rx).");
  const py::ssize_t N = Counts.shape(0), Tx = Counts.shape(1), Rx = Counts.shape(2);
  // The check keeps t * kLiveColumns + r inside the live arrays.
  if (Tx > kLiveRows || Rx > kLiveColumns) Raise(PyExc_ValueError, "at most 15 Tx and 10 Rx channels.");
  for (const py::array* A : {static_cast<py::array*>(&Deltas), static_cast<py::array*>(&Prox), static_cast<py::array*>(&Touch)})
    if (A->ndim() != 3 || A->shape(0) != N || A->shape(1) != Tx || A->shape(2) != Rx)
      Raise(PyExc_ValueError, "counts, deltas, prox and touch must have the same shape.");
  if (TouchCount.ndim() != 1 || TouchCount.shape(0) != N) Raise(PyExc_ValueError, "touch_count must have n entries.");
  // Checked after the shapes, so a mismatched empty input reports the shape error first.
  if (N == 0) Raise(PyExc_ValueError, "the analysis needs at least one frame.");
  auto Analysis = std::make_unique<TNoiseAnalysis>();
  {
    // The pointers are taken while the interpreter lock is held; the arrays stay alive as the
    // function's arguments, so they remain valid once the lock is released.
    const uint16_t* C = Counts.data();
    const int16_t* D = Deltas.data();
    const bool* P = Prox.data();
    const bool* T = Touch.data();
    const uint8_t* Points = TouchCount.data();
    py::gil_scoped_release Free;
    // The window is the whole batch, so every frame given is analysed together.
    Analysis->SetWindow(static_cast<int>(N));
    // One TLiveData is reused for every frame. Channels outside the Tx x Rx grid, and fields not
    // set below, keep what they were given at construction.
    auto Live = std::make_unique<TLiveData>();
    const size_t Channels = static_cast<size_t>(Tx * Rx);
    for (py::ssize_t f = 0; f < N; ++f) {
      Live->NoOfTouches = Points[f];
      for (py::ssize_t t = 0, k = 0; t < Tx; ++t)
        for (py::ssize_t r = 0; r < Rx; ++r, ++k) {
          const size_t c = static_cast<size_t>(t * kLiveColumns + r);
          const size_t i = static_cast<size_t>(f) * Channels + static_cast<size_t>(k);
          Live->FCurrentChs[c] = C[i];
          Live->FCurrentDeltas[c] = D[i];
          Live->FProxBools[c] = P[i];
          Live->FTouchBools[c] = T[i];
        }
      Analysis->TakeFrame(*Live);
    }
  }
  const auto Table = [&](auto Type) { return py::array_t<decltype(Type)>({Tx, Rx}); };
  auto MeanCount = Table(double{}), StdDev = Table(double{}), MeanDelta = Table(double{}), Snr = Table(double{});
  auto PeakToPeak = Table(int32_t{}), NoiseFrames = Table(int32_t{}), SignalFrames = Table(int32_t{});
  for (py::ssize_t t = 0; t < Tx; ++t)
    for (py::ssize_t r = 0; r < Rx; ++r) {
      // The figures use the live layout of kLiveColumns per Tx row, as the frames were fed in.
      const TChannelNoise& F = Analysis->Figures()[static_cast<size_t>(t * kLiveColumns + r)];
      MeanCount.mutable_at(t, r) = F.MeanCount;
      StdDev.mutable_at(t, r) = F.StdDev;
      MeanDelta.mutable_at(t, r) = F.MeanDelta;
      // A channel without an SNR figure gets NaN.
      Snr.mutable_at(t, r) = F.SNR ? *F.SNR : std::numeric_limits<double>::quiet_NaN();
      PeakToPeak.mutable_at(t, r) = F.PeakToPeak;
      NoiseFrames.mutable_at(t, r) = F.NoiseFrames;
      SignalFrames.mutable_at(t, r) = F.SignalFrames;
    }
  py::dict Result;
  Result["noise_frames"] = NoiseFrames;
  Result["mean_count"] = MeanCount;
  Result["peak_to_peak"] = PeakToPeak;
  Result["rms"] = StdDev;
  Result["signal_frames"] = SignalFrames;
  Result["mean_delta"] = MeanDelta;
  Result["snr"] = Snr;
  return Result;
}

// Name "NoCtError" makes the class "ktp8xx.NoCtError". The reference from
// PyErr_NewExceptionWithDoc is kept in the global; the attribute takes its own.
PyObject* NewError(py::module_& M, const char* Name, PyObject* Base, const char* Doc) {
  const std::string Full = std::string("ktp8xx.") + Name;
  PyObject* Class = PyErr_NewExceptionWithDoc(Full.c_str(), Doc, Base, nullptr);
  if (!Class) throw py::error_already_set();
  M.attr(Name) = py::reinterpret_borrow<py::object>(Class);
  return Class;
}

}  // namespace

PYBIND11_MODULE(_ktp8xx, M) {
  M.doc() = "The compiled part of ktp8xx; use the ktp8xx package.";
  ErrorClass = NewError(M, "Error", PyExc_Exception, "Every error of ktp8xx; the message is the program's own.");
  NoCtErrorClass = NewError(M, "NoCtError", ErrorClass, "No Configuration Tool was found (or not the one asked for).");
  CommunicationErrorClass =
      NewError(M, "CommunicationError", ErrorClass, "The CT or the chip did not answer as it should.");
  SettingsRefusedErrorClass =
      NewError(M, "SettingsRefusedError", ErrorClass, "Settings (values or a settings file) were refused; nothing was written.");
  RecordingErrorClass = NewError(M, "RecordingError", ErrorClass, "A recording could not be read, replayed or written.");
  {
    // The class derives from both Error and the built-in TimeoutError, so an except clause for
    // either catches it.
    py::tuple Bases = py::make_tuple(py::handle(ErrorClass), py::handle(PyExc_TimeoutError));
    PyObject* Class = PyErr_NewExceptionWithDoc("ktp8xx.TimeoutError", "The frames asked for did not come in time.",
                                                Bases.ptr(), nullptr);
    if (!Class) throw py::error_already_set();
    M.attr("TimeoutError") = py::reinterpret_borrow<py::object>(Class);
    TimeoutErrorClass = Class;
  }
  // Only TScriptError is translated: its kind picks the class, and Failure falls back to Error.
  // Any other exception leaves this translator for pybind11's next one.
  py::register_exception_translator([](std::exception_ptr Thrown) {
    try {
      if (Thrown) std::rethrow_exception(Thrown);
    } catch (const TScriptError& E) {
      PyObject* Class = ErrorClass;
      switch (E.Kind()) {
        case TScriptError::TKind::NoCt: Class = NoCtErrorClass; break;
        case TScriptError::TKind::Communication: Class = CommunicationErrorClass; break;
        case TScriptError::TKind::SettingsRefused: Class = SettingsRefusedErrorClass; break;
        case TScriptError::TKind::Recording: Class = RecordingErrorClass; break;
        case TScriptError::TKind::Failure: break;
      }
      PyErr_SetString(Class, E.what());
    }
  });

  M.def("list_cts", [](bool Simulated) {
    std::vector<TCtListing> List;
    {
      py::gil_scoped_release Free;
      TQtThread::Instance().Run([&] { List = ListCts(Simulated); });
    }
    py::list Result;
    for (const TCtListing& Ct : List) {
      py::dict Entry;
      Entry["path"] = Ct.Path;
      Entry["serial"] = Ct.Serial;
      Entry["model"] = Ct.Model;
      // A negative CtId means none, and is given to Python as None.
      Entry["ct_id"] = Ct.CtId < 0 ? py::object(py::none()) : py::object(py::int_(Ct.CtId));
      Result.append(Entry);
    }
    return Result;
  });

  M.def("shutdown", [] {
    py::gil_scoped_release Free;
    TQtThread::Shutdown();
  });

  M.def("analyse", &Analyse, py::arg("counts"), py::arg("deltas"), py::arg("prox"), py::arg("touch"),
        py::arg("touch_count"));

  py::class_<TPyDevice>(M, "Device")
      .def(py::init([](const std::string& Source, const std::string& Serial, const std::string& Path,
                       const std::string& Chip, int Rate, const std::string& DataDir) {
             TOpenRequest Request;
             // "hid" and "sim" pick those sources; any other string is taken as the path of a
             // recording file.
             if (Source == "hid") {
               Request.Source = TOpenRequest::TSource::Hid;
             } else if (Source == "sim") {
               Request.Source = TOpenRequest::TSource::Sim;
             } else {
               Request.Source = TOpenRequest::TSource::Recording;
               Request.File = Source;
             }
             Request.Serial = Serial;
             Request.Path = Path;
             Request.Chip = Chip;
             Request.Rate = Rate;
             Request.DataDir = DataDir;
             return std::make_unique<TPyDevice>(Request);
           }),
           py::arg("source"), py::arg("serial"), py::arg("path"), py::arg("chip"), py::arg("rate"), py::arg("data_dir"))
      .def("close", &TPyDevice::Close)
      .def_property_readonly("closed", &TPyDevice::Closed)
      .def("identity", &TPyDevice::Identity)
      .def("arm", &TPyDevice::Arm, py::arg("flush"))
      .def("disarm", &TPyDevice::Disarm)
      .def("take", &TPyDevice::Take, py::arg("n"), py::arg("timeout"), py::arg("fresh"))
      .def("missed", &TPyDevice::Missed)
      .def("setting_names",
           [](TPyDevice&) {
             py::list Names;
             for (const TSettingInfo& Info : TScriptDevice::SettingNames()) {
               py::dict Entry;
               Entry["name"] = Info.Name;
               Entry["group"] = Info.Group;
               Entry["caption"] = Info.Caption;
               Entry["unit"] = Info.Unit;
               Entry["min"] = Info.Min;
               Entry["max"] = Info.Max;
               // The "items" key appears only for settings that have a list of items.
               if (!Info.Items.empty()) Entry["items"] = Info.Items;
               Names.append(Entry);
             }
             return Names;
           })
      .def("settings",
           [](TPyDevice& D) {
             std::map<std::string, int> Values;
             D.Call([&](TScriptDevice& Device) { Values = Device.Settings(); });
             return Values;
           })
      .def("read_settings", [](TPyDevice& D) { D.Call([](TScriptDevice& Device) { Device.ReadSettings(); }); })
      .def("write_settings",
           [](TPyDevice& D, const std::map<std::string, int>& Values) {
             D.Call([&](TScriptDevice& Device) { Device.WriteSettings(Values); });
           })
      .def("save_settings",
           [](TPyDevice& D, const std::string& Path) { D.Call([&](TScriptDevice& Device) { Device.SaveSettings(Path); }); })
      .def("load_settings",
           [](TPyDevice& D, const std::string& Path) { D.Call([&](TScriptDevice& Device) { Device.LoadSettings(Path); }); })
      .def("start_recording",
           [](TPyDevice& D, const std::string& Path) {
             D.Call([&](TScriptDevice& Device) { Device.StartRecording(Path); });
           })
      .def("check",
           [](TPyDevice& D, const std::string& Limits) {
             std::string Json;
             D.Call([&](TScriptDevice& Device) { Json = Device.Check(Limits); });
             return Json;
           })
      .def("stop_recording", [](TPyDevice& D) { D.Call([](TScriptDevice& Device) { Device.StopRecording(); }); });
}
