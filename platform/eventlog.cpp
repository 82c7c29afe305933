#include "platform/eventlog.h"

#include "platform/plaintext.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <syslog.h>

namespace kest {

namespace {

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

// openlog keeps the pointer it is given, so the ident must outlive every call.
QByteArray& identStorage()
{
    static QByteArray ident("kest");
    return ident;
}

bool& syslogOpen()
{
    static bool open = false;
    return open;
}

// Enough for any game address without its query.
constexpr qsizetype kMaxLoggedAddress = 300;

} // namespace

QString addressForLog(const QString& address)
{
    const auto cut = std::find_if(
        address.cbegin(), address.cend(), [](QChar c) { return c == u'?' || c == u'#'; });
    QString out = address.left(cut - address.cbegin());
    // "scheme://user:password@host/...": the credentials go, the host stays;
    // for each address in the text (a link can carry one inside another).
    for (qsizetype scheme = out.indexOf(QLatin1String("://")); scheme >= 0;
         scheme = out.indexOf(QLatin1String("://"), scheme + 3)) {
        const qsizetype start = scheme + 3;
        const qsizetype slash = out.indexOf(QLatin1Char('/'), start);
        const qsizetype at = out.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
        if (at >= start)
            out.remove(start, at + 1 - start);
    }
    if (out.size() > kMaxLoggedAddress)
        out = out.left(kMaxLoggedAddress) + QStringLiteral("...");
    return singleLine(out);
}

void setEventLogIdent(const QString& ident)
{
    QMutexLocker lock(&logMutex());
    identStorage() = ident.toUtf8();
    if (syslogOpen())
        closelog();
    openlog(identStorage().constData(), LOG_PID, LOG_USER);
    syslogOpen() = true;
}

void logEvent(const QString& line)
{
    QMutexLocker lock(&logMutex());
    const QByteArray text = singleLine(line).toUtf8();
    if (!syslogOpen()) {
        openlog(identStorage().constData(), LOG_PID, LOG_USER);
        syslogOpen() = true;
    }
    syslog(LOG_WARNING, "%s", text.constData());

    const QByteArray sinkPath = qgetenv("KEST_EVENT_LOG");
    const QByteArray entry = identStorage() + ": " + text + '\n';
    if (!sinkPath.isEmpty()) {
        QFile sink(QString::fromLocal8Bit(sinkPath));
        if (sink.open(QIODevice::Append | QIODevice::WriteOnly)) {
            sink.write(entry);
            return;
        }
    }
    std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stderr);
    std::fflush(stderr);
}

} // namespace kest
