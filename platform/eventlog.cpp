#include "platform/eventlog.h"

#include "platform/plaintext.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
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

// JOURNAL_STREAM is "device:inode" of the stream journald gave the process;
// a child that redirected its standard error inherits the variable, so the
// descriptor itself is compared.
bool standardErrorIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    struct stat info = {};
    if (colon <= 0 || ::fstat(2, &info) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == info.st_dev && inode == info.st_ino;
}

int syslogPriority(EventLevel level)
{
    switch (level) {
    case EventLevel::Info:
        return LOG_INFO;
    case EventLevel::Warning:
        return LOG_WARNING;
    case EventLevel::Error:
        return LOG_ERR;
    }
    return LOG_WARNING;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    EventLevel level = EventLevel::Warning;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        level = EventLevel::Info;
        break;
    case QtWarningMsg:
        level = EventLevel::Warning;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = EventLevel::Error;
        break;
    }
    const char* category = context.category;
    if (category && std::strcmp(category, "default") != 0)
        logEvent(level, QString::fromUtf8(category) + QStringLiteral(": ") + message);
    else
        logEvent(level, message);
    // Qt aborts after a fatal message once the handler returns.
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
    logEvent(EventLevel::Warning, line);
}

void logInfo(const QString& line)
{
    logEvent(EventLevel::Info, line);
}

void routeQtMessagesToEventLog()
{
    qInstallMessageHandler(onQtMessage);
}

void logEvent(EventLevel level, const QString& line)
{
    QMutexLocker lock(&logMutex());
    const QByteArray text = singleLine(line).toUtf8();
    const int priority = syslogPriority(level);
    const QByteArray sinkPath = qgetenv("KEST_EVENT_LOG");
    if (sinkPath.isEmpty() && standardErrorIsJournal()) {
        const QByteArray entry
            = '<' + QByteArray::number(priority) + '>' + identStorage() + ": " + text + '\n';
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stderr);
        std::fflush(stderr);
        return;
    }
    if (!syslogOpen()) {
        openlog(identStorage().constData(), LOG_PID, LOG_USER);
        syslogOpen() = true;
    }
    syslog(priority, "%s", text.constData());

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
