#pragma once

#include "session/DrawSource.h"

namespace marovane {

class ServiceClient;

// The draw calls as the service client makes them.
class ServiceDrawSource final : public DrawSource
{
public:
    explicit ServiceDrawSource(ServiceClient &client);

    QString readNewestIssue() override;
    bool newestDraw(QStringList &items) override;
    bool selectDraws(int count, TextTable &table) override;
    QString lastError() const override;

private:
    ServiceClient &client;
};

} // namespace marovane
