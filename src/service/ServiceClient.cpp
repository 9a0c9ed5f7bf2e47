/*
 * Talks to the plan service through RpcChannel. initialize() makes the "init" call on a channel of
 * its own at the bootstrap address, keeps the start-up record and points dataChannel at the data
 * endpoint that record names; newestDraw() and selectDraws() then call through dataChannel. Their
 * replies land in the member reply, so each call overwrites the last result. selectDraws() keeps
 * the raw reply text, which cutRecordText() and splitRecords() turn into a table.
 */
#include "ServiceClient.h"

#include "HttpTransport.h"
#include "common/TextUtil.h"

#include <string_view>
#include <utility>

namespace marovane {

namespace {

QString failureText(const QString &lead, const ServiceReply &reply)
{
    // The lead is followed by the service's own message and code, each bounded by ServiceReply.
    return lead + reply.message() + QStringLiteral(" 错误代码：") + reply.errorCode();
}

QString pieceText(std::u16string_view piece)
{
    // The QString constructor copies the characters, so the result does not depend on the viewed
    // text staying alive.
    return QString(reinterpret_cast<const QChar *>(piece.data()), qsizetype(piece.size()));
}

// Characters of a text from a 1-based position, as many as asked; nothing for a count below one.
QString midText(const QString &text, qsizetype start, qsizetype count)
{
    return count <= 0 ? QString() : text.mid(start - 1, count);
}

// 1-based position of the first record character in a reply whose first "data\" is at 1-based
// position a: after the nine characters data\":\" as a compact writer puts them, or after the same
// marker with blanks around its colon, as other JSON writers put them.
qsizetype recordStart(const QString &text, qsizetype a)
{
    const auto isBlank
        = [&](qsizetype i) { return i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'); };
    // This is the 0-based index just past the six characters data\", where a compact reply has its
    // colon; each failed check below falls back to a + 9.
    qsizetype i = a - 1 + 6;
    if (QStringView(text).mid(a - 1, 6) != u"data\\\"")
        return a + 9;
    while (isBlank(i))
        ++i;
    if (i >= text.size() || text.at(i) != u':')
        return a + 9;
    ++i;
    while (isBlank(i))
        ++i;
    if (QStringView(text).mid(i, 2) != u"\\\"")
        return a + 9;
    // Here i is the 0-based index of the backslash, so the record starts at 0-based i + 2, which
    // is 1-based i + 3. Compact example: a = 1, colon at 6, backslash at 7, result 10 = a + 9, the
    // same as the fallback.
    return i + 3;
}

} // namespace

ServiceClient::ServiceClient(HttpTransport &transport, ProtocolConfig config, const Clock &clock)
    : transport(transport)
    , config(std::move(config))
    , clock(clock)
    , dataChannel(transport, this->config.cipher(), clock)
{
}

QCoro::Task<bool> ServiceClient::initialize(QString bootstrapUrl, qint32 appId, QDeadlineTimer deadline)
{
    const QString lead = QStringLiteral("初始化连接服务器失败！：");
    if (!config.isValid()) {
        setLastError(lead + config.errorText());
        co_return false;
    }
    RpcChannel channel(transport, config.cipher(), clock);
    channel.setEndpoint(bootstrapUrl, appId);
    bool connected = false;
    // The deadline bounds only the init attempts. It is reset to Forever right after, so the later
    // data calls are not cut short.
    transport.setDeadline(deadline);
    // The loop stops at the first success; on failure initReply holds the last attempt's reply,
    // which the message reads.
    for (int attempt = 0; attempt < initAttempts && !connected; ++attempt)
        connected = co_await channel.callWithTexts(initReply, QStringLiteral("init"), QStringList());
    transport.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever));
    if (!connected) {
        setLastError(failureText(lead, initReply));
        co_return false;
    }
    readStartupFields(initReply, startup);
    newestIssueUrl = startup.newphase;
    dataChannel.setEndpoint(startup.drawurl, appId);
    co_return true;
}

void ServiceClient::readStartupFields(const JsonObject &document, StartupConfig &record)
{
    const auto field = [&document](const QString &name, qsizetype limit) {
        QString text = document.memberText(name);
        // A field over its limit is read as empty, the same as a missing member.
        return text.size() <= limit ? text : QString();
    };
    record.drawurl = field(QStringLiteral("drawurl"), StartupConfig::addressLimit);
    record.newphase = field(QStringLiteral("newphase"), StartupConfig::addressLimit);
    record.advert1 = field(QStringLiteral("advert1"), StartupConfig::addressLimit);
    record.version = field(QStringLiteral("version"), StartupConfig::versionLimit);
    record.proupurl = field(QStringLiteral("proupurl"), StartupConfig::addressLimit);
}

QCoro::Task<bool> ServiceClient::newestDraw(QStringList &list)
{
    const QStringList texts {token};
    const bool called = co_await dataChannel.callWithTexts(reply, QStringLiteral("newestdraw"), texts);
    if (!called)
        co_return false;
    // The result is also false when the "data" text cuts into no pieces.
    list = cutText(reply.memberText(QStringLiteral("data")), QStringLiteral("| |"));
    co_return !list.isEmpty();
}

QCoro::Task<bool> ServiceClient::selectDraws(int count, TextTable &table)
{
    QString replyText;
    const QStringList params {token, QString::number(count)};
    // The raw text is requested because the records are cut from it by position, not read from the
    // parsed reply.
    const bool called = co_await dataChannel.call(QStringLiteral("select_draw"), params, reply, &replyText);
    if (!called) {
        setLastError(failureText(QStringLiteral("获取最新开奖数据失败!"), reply));
        co_return false;
    }
    // The result of splitRecords is not checked, so a reply without records still counts as
    // success and leaves the table unchanged.
    splitRecords(cutRecordText(replyText), table);
    co_return true;
}

QCoro::Task<QString> ServiceClient::readNewestIssue()
{
    QString text;
    if (!newestIssueUrl.isEmpty()) {
        const QByteArray answer = co_await transport.readUrl(newestIssueUrl);
        text = ProtocolCipher::bytesAsText(answer);
    }
    if (text.isEmpty())
        setLastError(QStringLiteral("最新期号获取失败!"));
    co_return text;
}

QString cutRecordText(const QString &replyText)
{
    // 1-based positions; a missing marker counts as position -1.
    const qsizetype first = replyText.indexOf(QStringLiteral("data\\"));
    const qsizetype last = replyText.lastIndexOf(QStringLiteral("\"}\""));
    const qsizetype a = first < 0 ? -1 : first + 1;
    const qsizetype b = last < 0 ? -1 : last + 1;
    const qsizetype start = a < 0 ? a + 9 : recordStart(replyText, a);
    // A count of b - 1 - start ends just before 1-based position b - 1, the backslash before the
    // closing "}"; an end before the start gives empty text.
    QString records = midText(replyText, start, b - 1 - start);
    // The escaped line breaks arrive as literal backslash sequences; turning them into CR LF gives
    // splitRecords its row separator.
    records.replace(QStringLiteral("\\\\r\\\\n"), QStringLiteral("\r\n"));
    return records;
}

bool splitRecords(const QString &text, TextTable &table)
{
    // cutText() of the lines at CR LF, then of every line at "|+|", in one pass over the text.
    if (text.isEmpty())
        return false;
    const std::u16string_view all(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    QStringList pieces;
    pieces.reserve(text.size() / 8 + 1);
    const auto cutLine = [&pieces](std::u16string_view line) {
        size_t from = 0;
        // Adjacent separators, or one at a line's start, give empty pieces; a separator at a
        // line's end adds none.
        for (size_t at; (at = line.find(u"|+|", from)) != std::u16string_view::npos; from = at + 3)
            pieces.append(pieceText(line.substr(from, at - from)));
        if (from < line.size())
            pieces.append(pieceText(line.substr(from)));
    };
    qsizetype rows = 0;
    size_t from = 0;
    // A trailing CR LF adds no empty row, but an empty line between two CR LFs still counts as a
    // row.
    for (size_t at; (at = all.find(u"\r\n", from)) != std::u16string_view::npos; from = at + 2) {
        ++rows;
        cutLine(all.substr(from, at - from));
    }
    if (from < all.size()) {
        ++rows;
        cutLine(all.substr(from));
    }
    // The number of rows is at least one here because the text is not empty. Example:
    // "a|+|b|+|c\r\nd|+|e" gives 5 pieces over 2 rows, so 2 columns; the resize keeps a, b, c, d,
    // so row 1 is c, d.
    const qsizetype columns = pieces.size() / rows;
    if (columns == 0)
        return false;
    table.rows = int(rows);
    table.columns = int(columns);
    pieces.resize(rows * columns);
    table.cells = std::move(pieces);
    return true;
}

} // namespace marovane
