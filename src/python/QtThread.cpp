/*
 * Runs one background thread that holds a Qt event loop, and the QCoreApplication too when the
 * process has none; other threads reach it by posting functions into it. Instance creates the
 * thread on first use and Shutdown deletes it, both under one mutex. The constructor blocks until
 * the loop and its context object exist. The destructor posts a quit and joins. Run posts work and
 * waits on a promise, so the result or exception comes back to the caller.
 */
#include "python/QtThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <future>
#include <mutex>

namespace {

// Guards TheThread, so concurrent first calls create only one thread, and Shutdown and Instance
// never interleave.
std::mutex InstanceLock;
TQtThread* TheThread = nullptr;

// The application object's arguments must outlive it.
int AppArgc = 1;
char AppName[] = "ktp8xx";
char* AppArgv[] = {AppName, nullptr};

QEventLoop* Loop = nullptr;  // the thread's loop, while it runs

}  // namespace

TQtThread& TQtThread::Instance() {
  std::lock_guard Lock(InstanceLock);
  if (!TheThread) TheThread = new TQtThread;
  return *TheThread;
}

void TQtThread::Shutdown() {
  std::lock_guard Lock(InstanceLock);
  if (!TheThread) return;
  delete TheThread;
  TheThread = nullptr;
}

TQtThread::TQtThread() {
  std::promise<void> Started;
  std::future<void> Ready = Started.get_future();
  // Started is captured by reference; Ready.wait() below keeps the constructor's frame alive until
  // set_value has run.
  FThread = std::thread([this, &Started] {
    FId = std::this_thread::get_id();
    std::unique_ptr<QCoreApplication> App;
    if (!QCoreApplication::instance()) {
      App = std::make_unique<QCoreApplication>(AppArgc, AppArgv);
      QCoreApplication::setApplicationName("KTP8XX-R200");
    }
    QObject Context;
    FContext = &Context;
    QEventLoop ThreadLoop;
    Loop = &ThreadLoop;
    Started.set_value();
    ThreadLoop.exec();
    // Whatever was posted before the end still runs, so that nothing waits for ever.
    QCoreApplication::sendPostedEvents(&Context);
    Loop = nullptr;
    FContext = nullptr;
  });
  Ready.wait();
}

TQtThread::~TQtThread() {
  Post([] {
    if (Loop) Loop->quit();
  });
  if (FThread.joinable()) FThread.join();
}

bool TQtThread::OnThread() const { return std::this_thread::get_id() == FId; }

void TQtThread::Post(std::function<void()> Work) {
  // A queued connection makes Work run from the thread's event loop in FContext's thread, even
  // when Post is called on that thread.
  QMetaObject::invokeMethod(FContext, std::move(Work), Qt::QueuedConnection);
}

void TQtThread::Run(const std::function<void()>& Work) {
  // On the Qt thread itself, posting and waiting would block the very loop that must run the work,
  // so Work runs directly.
  if (OnThread()) {
    Work();
    return;
  }
  std::promise<void> Done;
  std::future<void> Result = Done.get_future();
  Post([&Work, &Done] {
    try {
      Work();
      Done.set_value();
    } catch (...) {
      Done.set_exception(std::current_exception());
    }
  });
  Result.get();
}
