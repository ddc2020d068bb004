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
    // Queued behind the requests, so each of them runs first.
    QMetaObject::invokeMethod(
        context_, [thread = &thread_] { thread->quit(); }, Qt::QueuedConnection);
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
