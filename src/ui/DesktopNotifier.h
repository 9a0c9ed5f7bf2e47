#pragma once

#include <QObject>
#include <QString>

namespace marovane {

// Shows a desktop notification. The desktop's notification service where there is one, the tray
// icon's message otherwise; tests put in their own.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a notification can be shown at all on this desktop.
    virtual bool isAvailable() const = 0;
    virtual void notify(const QString &title, const QString &body) = 0;

signals:
    // The user clicked the notification.
    void clicked();
};

} // namespace marovane
