#include "kit/capture/CaptureThread.h"

#include <QMetaObject>
#include <QSemaphore>

#include <memory>

namespace lark {

CaptureThread::CaptureThread()
    : context_(new QObject) {
    // Qt gives the system thread the object's name when it starts.
    thread_.setObjectName(QString::fromLatin1(threadName));
    context_->moveToThread(&thread_);
    thread_.start();
}

CaptureThread::~CaptureThread() {
    // Every request runs first. The quit is asked from here, not queued as a request: a thread that
    // ends on a queued quit can free its event dispatcher while the posting call is still waking it.
    waitForIdle();
    thread_.quit();
    thread_.wait();
    delete context_;
}

void CaptureThread::run(std::function<void()> request) {
    QMetaObject::invokeMethod(context_, std::move(request), Qt::QueuedConnection);
}

bool CaptureThread::waitForIdle(QDeadlineTimer deadline) {
    auto reached = std::make_shared<QSemaphore>();
    run([reached] { reached->release(); });
    return reached->tryAcquire(1, int(deadline.remainingTime()));
}

} // namespace lark
