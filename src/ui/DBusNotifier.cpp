#include "DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace marovane {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
constexpr int expireAfterMs = 15000;

} // namespace

DBusNotifier::DBusNotifier(const QString &appName, QDBusConnection bus, QObject *parent)
    : DesktopNotifier(parent)
    , appName(appName)
    , bus(std::move(bus))
{
    if (!this->bus.isConnected())
        return;
    this->bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    this->bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

bool DBusNotifier::isAvailable() const
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Notification services are usually started on demand, so an activatable name counts too.
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(service);
}

void DBusNotifier::notify(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << appName << shownId << QStringLiteral("marovane") << title << body
         << QStringList {defaultAction, QStringLiteral("显示窗口")} << QVariantMap {} << expireAfterMs;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (!reply.isError())
            shownId = reply.value();
        finished->deleteLater();
    });
}

void DBusNotifier::onActionInvoked(uint id, const QString &action)
{
    // The service tells every client of every action; only ours count.
    if (id != 0 && id == shownId && action == defaultAction)
        emit clicked();
}

void DBusNotifier::onNotificationClosed(uint id, uint)
{
    if (id == shownId)
        shownId = 0;
}

} // namespace marovane
