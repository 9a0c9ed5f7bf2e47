#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <source_location>

namespace marovane::test {

// The control of `window` that carries `designName`, its name in the window design. A missing
// one (or one of another kind) fails the test with that name, and the test goes on with a
// stand-in of the same kind, owned by the window, so it ends at its next check instead of on a
// null pointer.
template<typename T>
T *designControl(const QObject *window, const char *designName,
    std::source_location where = std::source_location::current())
{
    const QString name = QString::fromUtf8(designName);
    if (window) {
        if (T *found = window->findChild<T *>(name))
            return found;
    }
    const QString message = QStringLiteral("the window has no control \"%1\" of kind %2")
                                .arg(name, QLatin1String(T::staticMetaObject.className()));
    QTest::qFail(message.toUtf8().constData(), where.file_name(), int(where.line()));
    T *standIn = new T;
    standIn->setObjectName(QStringLiteral("stand-in for ") + name);
    if constexpr (std::is_base_of_v<QWidget, T>) {
        if (auto *parentWidget = qobject_cast<QWidget *>(const_cast<QObject *>(window)))
            standIn->setParent(parentWidget);
    } else if (window) {
        standIn->setParent(const_cast<QObject *>(window));
    }
    return standIn;
}

// Fails the running test on any Qt warning but the few that come from the platform around the
// program and say nothing about it. Called from a test's init(), so it holds for every test
// function.
inline void failOnUnexpectedWarnings()
{
    static const QStringList known {
        // Qt's offscreen platform, on which the tests without a display run, cannot stack windows;
        // bringing the window to the front is then a no-op that says so.
        QStringLiteral("This plugin does not support raise()"),
    };
    QStringList alternatives;
    for (const QString &text : known)
        alternatives << QRegularExpression::escape(text);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!(?:%1))").arg(alternatives.join(u'|'))));
}

} // namespace marovane::test
