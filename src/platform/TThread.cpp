#include "TThread.h"

#include "MemoryReserve.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <new>
#include <system_error>

namespace corva {

namespace {

// One call of Synchronize; lives on the calling thread's stack.
struct TSyncCall {
    const std::function<void()>* Fn;
    std::exception_ptr Failure;
    std::atomic<bool> Done;
};

// The routine as Qt carries it to the main thread. Qt's hand-over is correct
// but invisible to the race detector, so the invoker makes its own: the call
// is published with release once the copy that Qt keeps has been built, and
// acquired where it runs; its end is published back to whichever thread
// destroys the copy and to the waiting caller.
class TSyncInvoker {
public:
    explicit TSyncInvoker(TSyncCall* call) { FCall.store(call, std::memory_order_release); }
    TSyncInvoker(TSyncInvoker&& other) noexcept
    {
        FCall.store(other.FCall.load(std::memory_order_acquire), std::memory_order_release);
    }
    TSyncInvoker(const TSyncInvoker&) = delete;
    TSyncInvoker& operator=(const TSyncInvoker&) = delete;
    TSyncInvoker& operator=(TSyncInvoker&&) = delete;
    ~TSyncInvoker() { (void)FRan.load(std::memory_order_acquire); }

    void operator()()
    {
        TSyncCall* call = FCall.load(std::memory_order_acquire);
        try {
            (*call->Fn)();
        } catch (...) {
            call->Failure = std::current_exception();
        }
        FRan.store(true, std::memory_order_release);
        call->Done.store(true, std::memory_order_release);
    }

private:
    std::atomic<TSyncCall*> FCall{nullptr};
    std::atomic<bool> FRan{false};
};

// These threads run no event loop: every call they make goes to the main
// thread. Qt still gives each started thread a dispatcher, and its own take a
// descriptor or two apiece (an eventfd, GLib's wake-up pipe), whose lack
// under a low limit on open files ends the process; this one takes none.
class TNoLoopDispatcher final : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags /*flags*/) override { return false; }
    void registerSocketNotifier(QSocketNotifier* /*notifier*/) override { }
    void unregisterSocketNotifier(QSocketNotifier* /*notifier*/) override { }
    void registerTimer(int /*timerId*/, qint64 /*interval*/, Qt::TimerType /*timerType*/, QObject* /*object*/) override
    {
    }
    bool unregisterTimer(int /*timerId*/) override { return false; }
    bool unregisterTimers(QObject* /*object*/) override { return false; }
    QList<TimerInfo> registeredTimers(QObject* /*object*/) const override { return {}; }
    int remainingTime(int /*timerId*/) override { return -1; }
    void wakeUp() override { }
    void interrupt() override { }
};

} // namespace

void WaitForThreads(const std::function<bool()>& busy)
{
    while (busy()) {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        if (busy()) {
            QThread::msleep(1);
        }
    }
}

TThread::TThread()
{
    setEventDispatcher(new TNoLoopDispatcher);
    // The handler must run on the main thread, so its context is the
    // application object; the guard covers an owner that deletes a thread
    // (without FreeOnTerminate) before the queued handler is delivered.
    // Without an application object there is no main thread to run it on.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            this, &QThread::finished, app,
            [self = QPointer<TThread>(this)] {
                if (self) {
                    self->DoTerminate();
                }
            },
            Qt::QueuedConnection);
    }
}

TThread::~TThread()
{
    // Destroying a QThread that still runs aborts the process.
    wait();
    // Qt frees the dispatcher when a thread ends; one never started keeps it.
    delete eventDispatcher();
}

void TThread::Start()
{
    start();
}

void TThread::run()
{
    if (!StopRequested()) {
        try {
            Execute();
        } catch (...) {
            // Whoever started the thread learns that its work is incomplete.
            NoteFailure();
        }
    }
    // Pairs with the acquire in DoTerminate, so the main thread sees all
    // that Execute wrote however Qt itself hands the end over.
    FEnded.store(true, std::memory_order_release);
}

void TThread::NoteFailure() noexcept
{
    if (FFailed.load(std::memory_order_acquire)) {
        return;
    }
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            // What the thread and the run do to end needs memory too.
            ReleaseMemoryReserve();
            FFailure = OutOfMemoryText();
        } catch (const std::system_error& e) {
            FFailure = QString::fromLocal8Bit(e.what());
            if (!FFailure.endsWith(u'.')) {
                FFailure += u'.';
            }
        } catch (...) {
            FFailure = QStringLiteral("The run failed unexpectedly.");
        }
    } catch (...) {
        // Not even the text could be made: an empty one still counts.
    }
    FFailed.store(true, std::memory_order_release);
}

QString TThread::FailureText() const
{
    if (!FFailed.load(std::memory_order_acquire)) {
        return {};
    }
    return FFailure.isEmpty() ? OutOfMemoryText() : FFailure;
}

void TThread::DoTerminate()
{
    // `finished` is emitted before the thread has quite left; wait for it.
    wait();
    (void)FEnded.load(std::memory_order_acquire);
    if (OnTerminate) {
        OnTerminate(this);
    }
    if (FreeOnTerminate) {
        delete this;
    }
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would deadlock.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    TSyncCall call{&fn, {}, {false}};
    QMetaObject::invokeMethod(app, TSyncInvoker(&call), Qt::BlockingQueuedConnection);
    (void)call.Done.load(std::memory_order_acquire);
    // As the caller's own failure: run() contains it.
    if (call.Failure) {
        std::rethrow_exception(call.Failure);
    }
}

} // namespace corva

#if defined(__SANITIZE_THREAD__)
// Qt is not built for the race detector (the window tests run Core, Gui,
// Widgets, Test and the offscreen platform), and its mutexes, semaphores and wait
// conditions are futex-based, so the detector cannot see the ordering they
// give. Accesses that Qt's own code makes through intercepted calls (memory
// allocation, copying, pthread condition objects) are therefore left out;
// our own code stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Widgets.so\n"
           "called_from_lib:libQt6Test.so\n"
           "called_from_lib:libqoffscreen.so\n"
           // GLib, under Qt's event loops on the window threads, neither: its
           // allocator hands memory between threads through futexes too.
           "called_from_lib:libglib-2.0.so\n";
}
#endif
