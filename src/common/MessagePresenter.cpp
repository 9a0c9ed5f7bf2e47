/*
 * Writes each message as one line to standard error in the local 8-bit encoding; askOkCancel reads
 * no reply and always answers false.
 */
#include "MessagePresenter.h"

#include <cstdio>

namespace marovane {

namespace {

void writeLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

QCoro::Task<> StderrPresenter::showMessage(QString text)
{
    writeLine(text);
    co_return;
}

QCoro::Task<bool> StderrPresenter::askOkCancel(QString text)
{
    writeLine(text);
    co_return false;
}

} // namespace marovane
