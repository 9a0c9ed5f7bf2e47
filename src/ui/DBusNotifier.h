#pragma once

#include "ui/DesktopNotifier.h"

#include <QDBusConnection>

namespace marovane {

// Notifications through the freedesktop notification service (org.freedesktop.Notifications) on
// the session bus. The call is sent without waiting (the bus times it out); an error reply, such
// as no service on the bus, comes back as notShown(). A click on the notification ("default"
// action) is reported as clicked(). The body is sent escaped, so that it is shown as the text it is.
class DBusNotifier final : public DesktopNotifier
{
    Q_OBJECT

public:
    DBusNotifier(const QString &appName, QDBusConnection bus = QDBusConnection::sessionBus(),
        QObject *parent = nullptr);

    bool isAvailable() const override;
    void notify(const QString &title, const QString &body) override;

private slots:
    // Signals of the notification service; string-connected, as QtDBus requires.
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QString appName;
    QDBusConnection bus;
    uint shownId = 0; // the one notification of ours on screen; replaced by the next
};

} // namespace marovane
