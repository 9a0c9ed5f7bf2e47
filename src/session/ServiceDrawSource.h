#pragma once

#include "session/DrawSource.h"

namespace marovane {

class ServiceClient;

// The draw calls as the service client makes them.
class ServiceDrawSource final : public DrawSource
{
public:
    explicit ServiceDrawSource(ServiceClient &client);

    QCoro::Task<QString> readNewestIssue() override;
    QCoro::Task<bool> newestDraw(QStringList &items) override;
    QCoro::Task<bool> selectDraws(int count, TextTable &table) override;
    QString lastError() const override;

private:
    ServiceClient &client;
};

} // namespace marovane
