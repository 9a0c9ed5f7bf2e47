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
    // Whether a service answers is learnt from the call itself: asking the bus first would block
    // the window while the bus is slow.
    return bus.isConnected();
}

void DBusNotifier::notify(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Daemons read the body as markup (links, images); escaped, what it says stays text. The summary
    // is always plain text.
    call << appName << shownId << QStringLiteral("marovane") << title << body.toHtmlEscaped()
         << QStringList {defaultAction, QStringLiteral("显示窗口")} << QVariantMap {} << expireAfterMs;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, title, body](QDBusPendingCallWatcher *finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            if (reply.isError()) {
                shownId = 0;
                emit notShown(title, body);
                return;
            }
            shownId = reply.value();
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
