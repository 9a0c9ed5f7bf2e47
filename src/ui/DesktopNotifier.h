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

    // Whether a notification can be sent at all on this desktop. Cheap: asked for every draw.
    virtual bool isAvailable() const = 0;
    // Sends without waiting; a notification the desktop refuses comes back as notShown().
    virtual void notify(const QString &title, const QString &body) = 0;

signals:
    // The user clicked the notification.
    void clicked();
    // The desktop refused or lost the notification; the caller may show it another way.
    void notShown(const QString &title, const QString &body);
};

} // namespace marovane
