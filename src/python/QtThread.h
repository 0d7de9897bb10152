#pragma once
// The one thread on which the module's Qt objects live: the HID layer's controller and pump, the
// session and everything around it. Python threads never touch them: they hand a function to Run,
// which executes it on this thread and waits for it (the caller releases the interpreter lock
// around that wait). Between calls the thread runs its Qt event loop, so that frames, timers and
// settings transfers go on while Python does something else.
//
// The thread creates the QCoreApplication when the process has none; with one already there (a
// Qt program embedding Python) its own event loop serves its objects all the same.

#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QObject;

class TQtThread {
public:
  // The process-wide thread, started on first use.
  static TQtThread& Instance();
  // Ends the thread: the caller must have destroyed everything it made there. Idempotent.
  static void Shutdown();

  // Runs Work on the Qt thread and returns once it has run; an exception it throws is thrown
  // again here. Called on the Qt thread itself, runs Work at once.
  void Run(const std::function<void()>& Work);
  // Hands Work to the Qt thread without waiting.
  void Post(std::function<void()> Work);
  bool OnThread() const;

private:
  TQtThread();
  ~TQtThread();
  void Main();

  std::thread FThread;
  std::thread::id FId;
  QObject* FContext = nullptr;  // lives on the thread; posted work runs in its context
};
