#include "MessagePresenter.h"

#include <cstdio>

namespace marovane {

void StderrPresenter::showMessage(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool StderrPresenter::askOkCancel(const QString &text)
{
    showMessage(text);
    return false;
}

} // namespace marovane
