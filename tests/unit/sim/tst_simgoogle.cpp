// The simulated Google Search Console (properties, search analytics), URL
// Inspection and the product's trends service, seen from the wire: a plain
// POSIX socket client sends each request byte for byte and reads what the
// program's HTTP client would read.
#include "SimServer.h"
#include "services/DemoAccounts.h"
#include "services/GoogleAccountsModule.h"
#include "services/SearchConsoleAccounts.h"
#include "services/SearchConsoleModule.h"
#include "services/ServiceCatalog.h"
#include "services/ServiceRation.h"
#include "services/TokenRegistry.h"
#include "services/TrendsModule.h"
#include "services/UrlInspectionModule.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veltrano::sim;
using Property = SearchConsoleAccounts::Property;
using Row = SearchConsoleAccounts::Row;
using Inspection = SearchConsoleAccounts::Inspection;

namespace {

constexpr long long kUser = 501;
constexpr long long kEmptyUser = 502;
const QByteArray kToken = "ya29.test-readonly";
const QByteArray kFullScopeToken = "ya29.test-full";
const QByteArray kAnalyticsToken = "ya29.test-analytics";
const QByteArray kEmptyToken = "ya29.test-empty";
const QByteArray kYandexToken = "y0_test";
const QByteArray kApiKey = "AIzaSyD-veltranoTestKey0123456789abcdef"; // the form of a Google API key
const QByteArray kReadonlyScope = "https://www.googleapis.com/auth/webmasters.readonly";
const QByteArray kRedirectEncoded = "http%3A%2F%2Flocalhost%3A42361%2FCallback";

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonObject error() const { return json().value("error").toObject(); }
};

// One request on its own connection, sent exactly as given (the header lines
// and the body; a Content-Length line is added for a body), read to the end
// of the stream with a time-out so that a fault fails the test.
Reply exchange(int port, const QByteArray &method, const QByteArray &target, const QList<QByteArray> &headerLines = {},
               const QByteArray &body = {})
{
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return reply;
    }
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const QByteArray &line : headerLines)
        request += line + "\r\n";
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);

    QByteArray all;
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, n);
    ::close(fd);
    const int end = all.indexOf("\r\n\r\n");
    if (!all.startsWith("HTTP/1.1 ") || end < 0)
        return reply;
    reply.status = all.mid(9, 3).toInt();
    reply.head = all.left(end);
    reply.body = all.mid(end + 4);
    return reply;
}

QByteArray oauth(const QByteArray &token)
{
    return "Authorization: OAuth " + token;
}

const QByteArray kSites = "/googleapis/webmasters/v3/sites";
const QByteArray kInspect = "/searchconsole/v1/urlInspection/index:inspect";

// The search analytics path of a property, encoded as the program encodes
// it, with an API key of the right form.
QByteArray queryPath(const QByteArray &siteUrl, const QByteArray &key = kApiKey)
{
    return kSites + "/" + QUrl::toPercentEncoding(siteUrl) + "/searchAnalytics/query?key=" + key;
}

// The two bodies the program sends, byte for byte as it builds them.
QByteArray pageQueryBody(const QByteArray &page, const QByteArray &from = "2024-03-01",
                         const QByteArray &to = "2024-03-31")
{
    return "{\"startDate\":\"" + from + "\", \"endDate\":\"" + to +
           "\", \"dimensions\": [\"QUERY\"], \"dimensionFilterGroups\": [{\"filters\": [{\"dimension\": \"PAGE\", "
           "\"expression\": \"" +
           page + "\",\"operator\": \"EQUALS\"}]}]}";
}

QByteArray keywordsBody()
{
    return "{\"startDate\":\"2024-03-01\", \"endDate\":\"2024-03-31\", \"dimensions\": [\"QUERY\", \"PAGE\"], "
           "\"rowLimit\": 25000}";
}

QByteArray inspectBody(const QByteArray &url, const QByteArray &siteUrl)
{
    return "{\"inspectionUrl\": \"" + url + "\", \"siteUrl\": \"" + siteUrl + "\"}";
}

QStringList keysOf(const QJsonValue &row)
{
    QStringList keys;
    for (const QJsonValue &key : row.toObject().value("keys").toArray())
        keys << key.toString();
    return keys;
}

// "Oak Chair" is the one query in capitals: filters ignore letter case.
Property exampleProperty()
{
    Property p;
    p.siteUrl = "https://example.com/";
    p.pages = {"https://example.com/a", "https://example.com/b", "https://example.com/c",
               "https://example.com/catalog/?page=2&sort=new"};
    p.rows = {{"oak table", "https://example.com/a", 3, 87, 7.5},
              {"oak table price", "https://example.com/a", 1, 50, 12},
              {"Oak Chair", "https://example.com/a", 0, 20, 25.25},
              {"oak table", "https://example.com/b", 0, 10, 30},
              {"стол дуб", "https://example.com/b", 2, 40, 3},
              {"pine shelf", "https://example.com/catalog/?page=2&sort=new", 5, 100, 2}};
    p.firstDataDay = "2023-01-01";
    p.lastDataDay = "2024-12-31";
    p.inspections["https://example.com/crawled"] =
        Inspection::indexed("https://example.com/crawled", "2022-03-04T05:06:07Z");
    p.inspections["https://example.com/never"] = Inspection::unknownToGoogle();
    return p;
}

} // namespace

namespace QTest {
template <> inline char *toString(const std::string &text)
{
    return toPrettyCString(text.data(), qsizetype(text.size()));
}
} // namespace QTest

class SimGoogleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sitesListNamesEachPropertyWithItsPermission();
    void accountWithoutPropertiesListsEmptyObject();
    void refusalsAreGoogleErrorObjects_data();
    void refusalsAreGoogleErrorObjects();
    void programsOwnRequestForm_data();
    void programsOwnRequestForm();
    void pageRowsComeByClicksWithGooglesNumbers();
    void queryPaging_data();
    void queryPaging();
    void twoPagesCoverEveryRowOnce();
    void noDataMeansNoRowsMember_data();
    void noDataMeansNoRowsMember();
    void namesInAnyLetterCase_data();
    void namesInAnyLetterCase();
    void filterOperators_data();
    void filterOperators();
    void groupingAcrossPagesAggregatesByProperty();
    void inspection_data();
    void inspection();
    void htmlSensitiveCharactersAreEscapedLikeGoogle();
    void quotaRunsOutAndAnswersCanBeSlow();
    void rationRefusesInGooglesWords_data();
    void rationRefusesInGooglesWords();
    void scenarioAnswersComeBeforeTheModule();
    void signedInTokenNeedsSearchConsoleScope();
    void trends_data();
    void trends();
    void trendsRefusals();
    void demoAccountIsInstalledWithEveryService();

private:
    SimServer m_sim;
    std::shared_ptr<TokenRegistry> m_tokens = std::make_shared<TokenRegistry>();
    std::shared_ptr<SearchConsoleAccounts> m_accounts = std::make_shared<SearchConsoleAccounts>(m_tokens);
    GoogleAccountsModule m_google{m_tokens};
    SearchConsoleModule m_webmasters{m_accounts};
    UrlInspectionModule m_inspection{m_accounts};
    TrendsModule m_trends;
    std::shared_ptr<ServiceRation> m_inspectionRation =
        std::make_shared<ServiceRation>(ServiceRation::Style::GooglePlain, "searchconsole.googleapis.com");
    int m_port = 0;
};

void SimGoogleTest::initTestCase()
{
    m_google.install(m_sim, m_google.defaultPrefix());
    m_webmasters.install(m_sim, m_webmasters.defaultPrefix());
    m_inspection.install(m_sim, m_inspection.defaultPrefix());
    m_trends.install(m_sim, m_trends.defaultPrefix());
    m_inspectionRation->install(m_sim, m_inspection.defaultPrefix());
    m_google.setUserId(kUser);

    Property unverified = SearchConsoleAccounts::generatedProperty("https://unverified.example/", 5, 5);
    unverified.permissionLevel = "siteUnverifiedUser";
    m_accounts->setProperties(
        kUser,
        {exampleProperty(), SearchConsoleAccounts::generatedProperty("sc-domain:big.example", 500, 30001),
         SearchConsoleAccounts::generatedProperty("https://exact.example/", 300, 25000, "siteFullUser"),
         SearchConsoleAccounts::generatedProperty("https://empty.example/", 10, 0, "siteRestrictedUser"), unverified});
    m_accounts->setProperties(kEmptyUser, {});
    m_accounts->acceptToken(kToken.toStdString(), kUser);
    m_accounts->acceptToken(kFullScopeToken.toStdString(), kUser, "https://www.googleapis.com/auth/webmasters");
    m_accounts->acceptToken(kAnalyticsToken.toStdString(), kUser, "https://www.googleapis.com/auth/analytics.readonly");
    m_accounts->acceptToken(kEmptyToken.toStdString(), kEmptyUser);
    m_tokens->add(kYandexToken.toStdString(), {"yandex", {}, {}, kUser});

    QVERIFY(m_sim.start());
    m_port = m_sim.port();
}

void SimGoogleTest::init()
{
    m_accounts->setAcceptAnyApiKey(false);
    m_accounts->setHtmlSafeEscapes(true);
    m_accounts->setRequestsBeforeQuotaExceeded(-1);
    m_accounts->setAnswerDelayMs(0);
    m_trends.clearSeries();
    m_sim.clearScenario();
    m_inspectionRation->reset();
}

void SimGoogleTest::sitesListNamesEachPropertyWithItsPermission()
{
    const Reply reply = exchange(m_port, "GET", kSites, {oauth(kToken)});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    const QJsonObject answer = reply.json();
    QCOMPARE(answer.keys(), QStringList{"siteEntry"});
    const QJsonArray entries = answer.value("siteEntry").toArray();
    QCOMPARE(entries.size(), 5);
    const QStringList expected[] = {{"https://example.com/", "siteOwner"},
                                    {"sc-domain:big.example", "siteOwner"},
                                    {"https://exact.example/", "siteFullUser"},
                                    {"https://empty.example/", "siteRestrictedUser"},
                                    {"https://unverified.example/", "siteUnverifiedUser"}};
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries[i].toObject();
        QCOMPARE(entry.keys(), QStringList({"permissionLevel", "siteUrl"}));
        QCOMPARE(QStringList({entry.value("siteUrl").toString(), entry.value("permissionLevel").toString()}),
                 expected[i]);
    }
    // Google indents by default, siteUrl before permissionLevel.
    QVERIFY2(reply.body.startsWith("{\n  \"siteEntry\": [\n    {\n      \"siteUrl\": \"https://example.com/\",\n"
                                   "      \"permissionLevel\": \"siteOwner\"\n    },"),
             reply.body.constData());

    const Reply compact = exchange(m_port, "GET", kSites + "/?prettyPrint=false", {oauth(kToken)});
    QCOMPARE(compact.status, 200);
    const QByteArray compactStart =
        R"({"siteEntry":[{"siteUrl":"https://example.com/","permissionLevel":"siteOwner"},)";
    QVERIFY(compact.body.startsWith(compactStart));
}

void SimGoogleTest::accountWithoutPropertiesListsEmptyObject()
{
    const Reply reply = exchange(m_port, "GET", kSites, {oauth(kEmptyToken)});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.trimmed(), QByteArray("{}")); // no "siteEntry" at all
}

void SimGoogleTest::refusalsAreGoogleErrorObjects_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("authorization"); // whole header line; empty: none
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("googleStatus");
    QTest::addColumn<QString>("message");      // the whole message, or its start followed by "..."
    QTest::addColumn<QString>("legacyReason"); // "errors" list of the Google APIs host; empty: no list

    const QByteArray post = "POST";
    const QByteArray get = "GET";
    const QByteArray example = queryPath("https://example.com/");
    const QByteArray goodBody = pageQueryBody("https://example.com/a");
    const QString invalidCredentials = "Request had invalid authentication credentials. Expected OAuth 2 access "
                                       "token, login cookie or other valid authentication credential. See "
                                       "https://developers.google.com/identity/sign-in/web/devconsole-project.";
    const QString notYours = "You do not own this site, or the inspected URL is not part of this property.";

    QTest::newRow("sites without token") << get << kSites << QByteArray() << QByteArray() << 401 << "UNAUTHENTICATED"
                                         << "Request is missing required authentication credential. Expected OAuth 2 "
                                            "access token, login cookie or other valid authentication credential. See "
                                            "https://developers.google.com/identity/sign-in/web/devconsole-project."
                                         << "required";
    QTest::newRow("sites with unknown token") << get << kSites << oauth("ya29.unknown") << QByteArray() << 401
                                              << "UNAUTHENTICATED" << invalidCredentials << "authError";
    QTest::newRow("sites with empty token")
        << get << kSites << oauth("") << QByteArray() << 401 << "UNAUTHENTICATED" << invalidCredentials << "authError";
    QTest::newRow("sites with a Yandex token") << get << kSites << oauth(kYandexToken) << QByteArray() << 401
                                               << "UNAUTHENTICATED" << invalidCredentials << "authError";
    QTest::newRow("sites with another scope")
        << get << kSites << oauth(kAnalyticsToken) << QByteArray() << 403 << "PERMISSION_DENIED"
        << "Request had insufficient authentication scopes."
        << "insufficientPermissions";
    QTest::newRow("query with a key that is no API key") << post << queryPath("https://example.com/", "token_1")
                                                         << oauth(kToken) << goodBody << 400 << "INVALID_ARGUMENT"
                                                         << "API key not valid. Please pass a valid API key."
                                                         << "badRequest";
    QTest::newRow("query of a property not the account's")
        << post << queryPath("https://stranger.example/") << oauth(kToken) << goodBody << 403 << "PERMISSION_DENIED"
        << "User does not have sufficient permission for site 'https://stranger.example/'. See also: "
           "https://support.google.com/webmasters/answer/2451999."
        << "forbidden";
    QTest::newRow("query of an unverified property")
        << post << queryPath("https://unverified.example/") << oauth(kToken) << goodBody << 403 << "PERMISSION_DENIED"
        << "User does not have sufficient permission for site 'https://unverified.example/'. See also: "
           "https://support.google.com/webmasters/answer/2451999."
        << "forbidden";
    QTest::newRow("query body not JSON (a quote in the page URL)")
        << post << example << oauth(kToken) << pageQueryBody("https://example.com/\"x\"") << 400 << "INVALID_ARGUMENT"
        << "Invalid JSON payload received. ..."
        << "badRequest";
    QTest::newRow("query with an unknown member")
        << post << example << oauth(kToken)
        << QByteArray(R"({"startDate":"2024-03-01","endDate":"2024-03-31","rows":5})") << 400 << "INVALID_ARGUMENT"
        << "Invalid JSON payload received. Unknown name \"rows\": Cannot find field."
        << "badRequest";
    QTest::newRow("query without dates") << post << example << oauth(kToken)
                                         << QByteArray(R"({"dimensions":["query"]})") << 400 << "INVALID_ARGUMENT"
                                         << "startDate field is required.\nendDate field is required."
                                         << "badRequest";
    QTest::newRow("query with an unknown dimension")
        << post << example << oauth(kToken)
        << QByteArray(R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":["query","keyword"]})") << 400
        << "INVALID_ARGUMENT"
        << "Invalid value at 'dimensions[1]' (TYPE_ENUM), \"keyword\""
        << "badRequest";
    QTest::newRow("rowLimit above 25000")
        << post << example << oauth(kToken)
        << QByteArray(R"({"startDate":"2024-03-01","endDate":"2024-03-31","rowLimit":25001})") << 400
        << "INVALID_ARGUMENT"
        << "..."
        << "badRequest";
    QTest::newRow("rowLimit 0") << post << example << oauth(kToken)
                                << QByteArray(R"({"startDate":"2024-03-01","endDate":"2024-03-31","rowLimit":0})")
                                << 400 << "INVALID_ARGUMENT"
                                << "..."
                                << "badRequest";
    QTest::newRow("negative startRow") << post << example << oauth(kToken)
                                       << QByteArray(
                                              R"({"startDate":"2024-03-01","endDate":"2024-03-31","startRow":-1})")
                                       << 400 << "INVALID_ARGUMENT"
                                       << "..."
                                       << "badRequest";
    QTest::newRow("period ending before it starts")
        << post << example << oauth(kToken) << pageQueryBody("https://example.com/a", "2024-03-31", "2024-03-01") << 400
        << "INVALID_ARGUMENT"
        << "..."
        << "badRequest";

    QTest::newRow("inspection without token")
        << post << kInspect << QByteArray() << inspectBody("https://example.com/a", "https://example.com/") << 401
        << "UNAUTHENTICATED"
        << "Request is missing required ..."
        << "";
    QTest::newRow("inspection of a URL outside the property")
        << post << kInspect << oauth(kToken) << inspectBody("https://other.example/a", "https://example.com/") << 403
        << "PERMISSION_DENIED" << notYours << "";
    QTest::newRow("inspection in another scheme than the property's")
        << post << kInspect << oauth(kToken) << inspectBody("http://example.com/a", "https://example.com/") << 403
        << "PERMISSION_DENIED" << notYours << "";
    QTest::newRow("inspection of a property not the account's")
        << post << kInspect << oauth(kToken) << inspectBody("https://stranger.example/a", "https://stranger.example/")
        << 403 << "PERMISSION_DENIED" << notYours << "";
    QTest::newRow("inspection of an unverified property")
        << post << kInspect << oauth(kToken)
        << inspectBody("https://unverified.example/", "https://unverified.example/") << 403 << "PERMISSION_DENIED"
        << notYours << "";
    QTest::newRow("inspection body not JSON")
        << post << kInspect << oauth(kToken) << inspectBody("https://example.com/\"a", "https://example.com/") << 400
        << "INVALID_ARGUMENT"
        << "Invalid JSON payload received. ..."
        << "";
    QTest::newRow("inspection without URL")
        << post << kInspect << oauth(kToken) << QByteArray(R"({"siteUrl": "https://example.com/"})") << 400
        << "INVALID_ARGUMENT"
        << "Request contains an invalid argument."
        << "";
    QTest::newRow("inspection with another scope")
        << post << kInspect << oauth(kAnalyticsToken) << inspectBody("https://example.com/a", "https://example.com/")
        << 403 << "PERMISSION_DENIED"
        << "Request had insufficient authentication scopes."
        << "";
}

void SimGoogleTest::refusalsAreGoogleErrorObjects()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, googleStatus);
    QFETCH(QString, message);
    QFETCH(QString, legacyReason);

    QList<QByteArray> headers;
    if (!authorization.isEmpty())
        headers << authorization;
    const Reply reply = exchange(m_port, method, target, headers, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    const QJsonObject error = reply.error();
    QVERIFY2(!error.isEmpty(), reply.body.constData());
    QCOMPARE(error.value("code").toInt(), status);
    QCOMPARE(error.value("status").toString(), googleStatus);
    const QString actual = error.value("message").toString();
    if (message.endsWith("..."))
        QVERIFY2(actual.startsWith(message.chopped(3)), qPrintable(actual));
    else
        QCOMPARE(actual, message);
    if (legacyReason.isEmpty()) {
        QVERIFY2(!error.contains("errors"), reply.body.constData()); // the newer host has no "errors" list
    } else {
        const QJsonObject item = error.value("errors").toArray().first().toObject();
        QCOMPARE(item.value("reason").toString(), legacyReason);
        QCOMPARE(item.value("domain").toString(), QStringLiteral("global"));
    }
    if (status == 401)
        QVERIFY(!reply.header("WWW-Authenticate").isEmpty());
}

void SimGoogleTest::programsOwnRequestForm_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("acceptAnyKey");
    QTest::addColumn<int>("status");

    // The program sends "Authorization: OAuth", "Content-Type: text/html" and
    // the token's name as "key": Google takes the scheme and the content
    // type, but refuses a key that is not an API key.
    QTest::newRow("as the program sends it")
        << oauth(kToken) << QByteArray("text/html") << QByteArray("token_1") << false << 400;
    QTest::newRow("as the program sends it, any key taken")
        << oauth(kToken) << QByteArray("text/html") << QByteArray("token_1") << true << 200;
    QTest::newRow("OAuth and text/html with an API key")
        << oauth(kToken) << QByteArray("text/html") << kApiKey << false << 200;
    QTest::newRow("as Google's reference shows it")
        << "Authorization: Bearer " + kToken << QByteArray("application/json") << kApiKey << false << 200;
    QTest::newRow("scheme word in small letters")
        << "Authorization: oauth " + kToken << QByteArray("text/html") << kApiKey << false << 200;
}

void SimGoogleTest::programsOwnRequestForm()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, key);
    QFETCH(bool, acceptAnyKey);
    QFETCH(int, status);
    m_accounts->setAcceptAnyApiKey(acceptAnyKey);
    const QList<QByteArray> headers{authorization, "Content-Type: " + contentType};

    const Reply page = exchange(m_port, "POST", queryPath("https://example.com/", key), headers,
                                pageQueryBody("https://example.com/a"));
    QCOMPARE(page.status, status);
    const Reply keywords = exchange(m_port, "POST", queryPath("https://example.com/", key), headers, keywordsBody());
    QCOMPARE(keywords.status, status);
    if (status == 200) {
        QCOMPARE(page.json().value("rows").toArray().size(), 3);
        QCOMPARE(keywords.json().value("rows").toArray().size(), 6);
        // The URL Inspection request carries no key.
        const Reply inspected = exchange(m_port, "POST", kInspect, headers,
                                         inspectBody("https://example.com/crawled", "https://example.com/"));
        QCOMPARE(inspected.status, 200);
    } else {
        QCOMPARE(page.error().value("status").toString(), QStringLiteral("INVALID_ARGUMENT"));
    }
}

void SimGoogleTest::pageRowsComeByClicksWithGooglesNumbers()
{
    const Reply reply = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)},
                                 pageQueryBody("https://example.com/a"));
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = reply.json();
    QCOMPARE(answer.value("responseAggregationType").toString(), QStringLiteral("byPage"));
    const QJsonArray rows = answer.value("rows").toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(keysOf(rows[0]), QStringList{"oak table"});
    QCOMPARE(keysOf(rows[1]), QStringList{"oak table price"});
    QCOMPARE(keysOf(rows[2]), QStringList{"Oak Chair"});
    const QJsonObject top = rows[0].toObject();
    QCOMPARE(top.value("clicks").toDouble(), 3.0);
    QCOMPARE(top.value("impressions").toDouble(), 87.0);
    QCOMPARE(top.value("ctr").toDouble(), 3.0 / 87.0);
    QCOMPARE(top.value("position").toDouble(), 7.5);
    // Whole values of these double fields are written without a fraction,
    // the members in Google's order.
    QVERIFY2(reply.body.contains("\"keys\": [\n        \"oak table\"\n      ],\n      \"clicks\": 3,\n"
                                 "      \"impressions\": 87,\n      \"ctr\": 0.034482758620689655,\n"
                                 "      \"position\": 7.5\n"),
             reply.body.constData());
    QVERIFY(reply.body.contains("\"position\": 12\n"));
    QVERIFY(reply.body.indexOf("\"rows\"") < reply.body.indexOf("\"responseAggregationType\""));
}

void SimGoogleTest::queryPaging_data()
{
    QTest::addColumn<QByteArray>("siteUrl");
    QTest::addColumn<QByteArray>("paging"); // members added to the body
    QTest::addColumn<int>("count");         // -1: no "rows" member

    const QByteArray big = "sc-domain:big.example";
    const QByteArray exact = "https://exact.example/";
    QTest::newRow("30 001 rows, first page") << big << QByteArray(R"("rowLimit": 25000)") << 25000;
    QTest::newRow("30 001 rows, startRow 25000")
        << big << QByteArray(R"("rowLimit": 25000, "startRow": 25000)") << 5001;
    QTest::newRow("30 001 rows, startRow 30001") << big << QByteArray(R"("rowLimit": 25000, "startRow": 30001)") << -1;
    QTest::newRow("30 001 rows, default rowLimit") << big << QByteArray(R"("startRow": 0)") << 1000;
    QTest::newRow("limit as a string") << big << QByteArray(R"("rowLimit": "7", "startRow": "30000")") << 1;
    QTest::newRow("exactly 25 000 rows, first page") << exact << QByteArray(R"("rowLimit": 25000)") << 25000;
    QTest::newRow("exactly 25 000 rows, second page")
        << exact << QByteArray(R"("rowLimit": 25000, "startRow": 25000)") << -1;
}

void SimGoogleTest::queryPaging()
{
    QFETCH(QByteArray, siteUrl);
    QFETCH(QByteArray, paging);
    QFETCH(int, count);

    const QByteArray body =
        R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":["query","page"],)" + paging + "}";
    const Reply reply = exchange(m_port, "POST", queryPath(siteUrl), {oauth(kToken)}, body);
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = reply.json();
    if (count < 0) {
        QVERIFY2(!answer.contains("rows"), reply.body.left(200).constData());
        return;
    }
    QCOMPARE(answer.value("rows").toArray().size(), count);
    QCOMPARE(answer.value("responseAggregationType").toString(), QStringLiteral("byPage"));
}

void SimGoogleTest::twoPagesCoverEveryRowOnce()
{
    QSet<QString> seen;
    double previousClicks = 1e300;
    for (const int startRow : {0, 25000}) {
        const QByteArray body = R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":["QUERY","PAGE"],)"
                                R"("rowLimit":25000,"startRow":)" +
                                QByteArray::number(startRow) + "}";
        const Reply reply = exchange(m_port, "POST", queryPath("sc-domain:big.example"), {oauth(kToken)}, body);
        QCOMPARE(reply.status, 200);
        for (const QJsonValue &row : reply.json().value("rows").toArray()) {
            const QStringList keys = keysOf(row);
            QCOMPARE(keys.size(), 2);
            QVERIFY(keys[1].startsWith(QStringLiteral("https://big.example/")));
            seen.insert(keys.join(QChar(0x1f)));
            const double clicks = row.toObject().value("clicks").toDouble();
            QVERIFY(clicks <= previousClicks); // most clicks first, across the pages too
            previousClicks = clicks;
        }
    }
    QCOMPARE(seen.size(), 30001);
}

void SimGoogleTest::noDataMeansNoRowsMember_data()
{
    QTest::addColumn<QByteArray>("siteUrl");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("property without data") << QByteArray("https://empty.example/") << keywordsBody();
    QTest::newRow("page without data") << QByteArray("https://example.com/") << pageQueryBody("https://example.com/c");
    QTest::newRow("page not of the property")
        << QByteArray("https://example.com/") << pageQueryBody("https://elsewhere.example/a");
    QTest::newRow("period before the data")
        << QByteArray("https://example.com/") << pageQueryBody("https://example.com/a", "2022-01-01", "2022-12-31");
    QTest::newRow("period after the data")
        << QByteArray("https://example.com/") << pageQueryBody("https://example.com/a", "2025-01-01", "2025-01-31");
    QTest::newRow("image search") << QByteArray("https://example.com/")
                                  << QByteArray(R"({"startDate":"2024-03-01","endDate":"2024-03-31","type":"image"})");
}

void SimGoogleTest::noDataMeansNoRowsMember()
{
    QFETCH(QByteArray, siteUrl);
    QFETCH(QByteArray, body);

    const Reply reply = exchange(m_port, "POST", queryPath(siteUrl), {oauth(kToken)}, body);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().keys(), QStringList{"responseAggregationType"});
    QCOMPARE(reply.json().value("responseAggregationType").toString(), QStringLiteral("auto"));
}

void SimGoogleTest::namesInAnyLetterCase_data()
{
    QTest::addColumn<QByteArray>("dimension");
    QTest::addColumn<QByteArray>("filterDimension");
    QTest::addColumn<QByteArray>("op");

    QTest::newRow("capitals, as the program writes them")
        << QByteArray("QUERY") << QByteArray("PAGE") << QByteArray("EQUALS");
    QTest::newRow("small letters, as the reference writes them")
        << QByteArray("query") << QByteArray("page") << QByteArray("equals");
    QTest::newRow("mixed") << QByteArray("Query") << QByteArray("Page") << QByteArray("Equals");
}

void SimGoogleTest::namesInAnyLetterCase()
{
    QFETCH(QByteArray, dimension);
    QFETCH(QByteArray, filterDimension);
    QFETCH(QByteArray, op);

    const QByteArray body = R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":[")" + dimension +
                            R"("],"dimensionFilterGroups":[{"groupType":"and","filters":[{"dimension":")" +
                            filterDimension + R"(","operator":")" + op +
                            R"(","expression":"https://example.com/a"}]}]})";
    const Reply reply = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)}, body);
    QCOMPARE(reply.status, 200);
    const QJsonArray rows = reply.json().value("rows").toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(keysOf(rows[0]), QStringList{"oak table"});
}

void SimGoogleTest::filterOperators_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QStringList>("queries"); // of the rows, in answer order

    const QString table = QStringLiteral("oak table");
    QTest::newRow("contains ignores letter case")
        << QByteArray(R"("dimension":"query","operator":"contains","expression":"OAK")")
        << QStringList{table, "oak table price", "Oak Chair", table};
    QTest::newRow("notContains") << QByteArray(R"("dimension":"query","operator":"notContains","expression":"oak")")
                                 << QStringList{"pine shelf", "стол дуб"};
    QTest::newRow("equals ignores letter case")
        << QByteArray(R"("dimension":"query","operator":"equals","expression":"OAK TABLE")")
        << QStringList{table, table};
    QTest::newRow("notEquals") << QByteArray(R"("dimension":"query","operator":"NOT_EQUALS","expression":"oak table")")
                               << QStringList{"pine shelf", "стол дуб", "oak table price", "Oak Chair"};
    QTest::newRow("includingRegex") << QByteArray(
                                           R"("dimension":"query","operator":"includingRegex","expression":"^oak")")
                                    << QStringList{table, "oak table price", table};
    QTest::newRow("excludingRegex") << QByteArray(
                                           R"("dimension":"query","operator":"excludingRegex","expression":"table")")
                                    << QStringList{"pine shelf", "стол дуб", "Oak Chair"};
    QTest::newRow("page contains, operator left out")
        << QByteArray(R"("dimension":"page","expression":"https://example.com/b")") << QStringList{"стол дуб", table};
    QTest::newRow("Cyrillic query") << QByteArray(R"("dimension":"query","operator":"contains","expression":"дуб")")
                                    << QStringList{"стол дуб"};
}

void SimGoogleTest::filterOperators()
{
    QFETCH(QByteArray, filter);
    QFETCH(QStringList, queries);

    const QByteArray body = R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":["query","page"],)"
                            R"("dimensionFilterGroups":[{"filters":[{)" +
                            filter + "}]}]}";
    const Reply reply = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)}, body);
    QCOMPARE(reply.status, 200);
    QStringList actual;
    for (const QJsonValue &row : reply.json().value("rows").toArray())
        actual << keysOf(row).first();
    QCOMPARE(actual, queries);
}

void SimGoogleTest::groupingAcrossPagesAggregatesByProperty()
{
    const auto ask = [&](const QByteArray &dimensions) {
        return exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)},
                        R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":)" + dimensions + "}");
    };
    const Reply byQuery = ask(R"(["query"])");
    QCOMPARE(byQuery.status, 200);
    QCOMPARE(byQuery.json().value("responseAggregationType").toString(), QStringLiteral("byProperty"));
    const QJsonArray rows = byQuery.json().value("rows").toArray();
    QCOMPARE(rows.size(), 5);
    // "oak table" on two pages: the figures add up, the position is the
    // average weighted by impressions.
    const QJsonObject table = rows[1].toObject();
    QCOMPARE(keysOf(table), QStringList{"oak table"});
    QCOMPARE(table.value("clicks").toDouble(), 3.0);
    QCOMPARE(table.value("impressions").toDouble(), 97.0);
    QCOMPARE(table.value("ctr").toDouble(), 3.0 / 97.0);
    QCOMPARE(table.value("position").toDouble(), (7.5 * 87 + 30 * 10) / 97.0);

    const Reply total = ask("[]");
    const QJsonArray one = total.json().value("rows").toArray();
    QCOMPARE(one.size(), 1);
    QVERIFY(!one[0].toObject().contains("keys"));
    QCOMPARE(one[0].toObject().value("clicks").toDouble(), 11.0);
    QCOMPARE(one[0].toObject().value("impressions").toDouble(), 307.0);
}

void SimGoogleTest::inspection_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("siteUrl");
    QTest::addColumn<QStringList>("members"); // of indexStatusResult, in answer order
    QTest::addColumn<QStringList>("values");  // verdict, coverageState, robotsTxtState, indexingState, lastCrawlTime

    const QStringList crawled = {"sitemap",       "verdict",       "coverageState",  "robotsTxtState",
                                 "indexingState", "lastCrawlTime", "pageFetchState", "googleCanonical",
                                 "userCanonical", "crawledAs"};
    const QStringList never = {"verdict", "coverageState", "robotsTxtState", "indexingState", "pageFetchState"};
    const QStringList unknown = {"NEUTRAL", "URL is unknown to Google", "ROBOTS_TXT_STATE_UNSPECIFIED",
                                 "INDEXING_STATE_UNSPECIFIED", ""};
    QTest::newRow("crawled") << QByteArray("https://example.com/crawled") << QByteArray("https://example.com/")
                             << crawled
                             << QStringList{"PASS", "Submitted and indexed", "ALLOWED", "INDEXING_ALLOWED",
                                            "2022-03-04T05:06:07Z"};
    QTest::newRow("never crawled") << QByteArray("https://example.com/never") << QByteArray("https://example.com/")
                                   << never << unknown;
    QTest::newRow("URL Google never heard of")
        << QByteArray("https://example.com/zzz") << QByteArray("https://example.com/") << never << unknown;
    QTest::newRow("subdomain of a domain property")
        << QByteArray("http://www.big.example/nothing") << QByteArray("sc-domain:big.example") << never << unknown;
}

void SimGoogleTest::inspection()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, siteUrl);
    QFETCH(QStringList, members);
    QFETCH(QStringList, values);

    const Reply reply = exchange(m_port, "POST", kInspect, {oauth(kToken)}, inspectBody(url, siteUrl));
    QCOMPARE(reply.status, 200);
    const QJsonObject result = reply.json().value("inspectionResult").toObject();
    QCOMPARE(result.keys(), QStringList({"indexStatusResult", "inspectionResultLink"}));
    const QUrl link(result.value("inspectionResultLink").toString());
    QCOMPARE(link.host(), QStringLiteral("search.google.com"));
    QCOMPARE(QUrlQuery(link).queryItemValue("resource_id", QUrl::FullyDecoded), QString::fromLatin1(siteUrl));

    const QJsonObject status = result.value("indexStatusResult").toObject();
    QStringList sortedMembers = members;
    sortedMembers.sort();
    QCOMPARE(status.keys(), sortedMembers);
    int previous = -1;
    for (const QString &member : members) { // the documented order
        const int at = reply.body.indexOf("\"" + member.toLatin1() + "\"");
        QVERIFY2(at > previous, qPrintable(member));
        previous = at;
    }
    const QStringList names = {"verdict", "coverageState", "robotsTxtState", "indexingState", "lastCrawlTime"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(status.value(names[i]).toString(), values[i]);
}

void SimGoogleTest::htmlSensitiveCharactersAreEscapedLikeGoogle()
{
    const QByteArray page = "https://example.com/catalog/?page=2&sort=new";
    const Reply keywords = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)}, keywordsBody());
    const QByteArray escapedPage = R"(https://example.com/catalog/?page\u003d2\u0026sort\u003dnew)";
    QVERIFY2(keywords.body.contains(escapedPage), keywords.body.constData());
    QVERIFY(!keywords.body.contains(page));
    // Raw UTF-8 for Cyrillic, decoded alike either way.
    QVERIFY(keywords.body.contains("стол дуб"));
    const QJsonArray rows = keywords.json().value("rows").toArray();
    QCOMPARE(keysOf(rows[0]), QStringList({"pine shelf", QString::fromLatin1(page)}));

    m_accounts->setHtmlSafeEscapes(false);
    const Reply plain = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)}, keywordsBody());
    QVERIFY(plain.body.contains(page));
}

void SimGoogleTest::quotaRunsOutAndAnswersCanBeSlow()
{
    m_accounts->setRequestsBeforeQuotaExceeded(2);
    QCOMPARE(exchange(m_port, "GET", kSites, {oauth(kToken)}).status, 200);
    QCOMPARE(exchange(m_port, "POST", kInspect, {oauth(kToken)},
                      inspectBody("https://example.com/a", "https://example.com/"))
                 .status,
             200);
    const Reply query = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)},
                                 pageQueryBody("https://example.com/a"));
    QCOMPARE(query.status, 429);
    QCOMPARE(query.error().value("status").toString(), QStringLiteral("RESOURCE_EXHAUSTED"));
    QCOMPARE(query.error().value("errors").toArray().first().toObject().value("reason").toString(),
             QStringLiteral("rateLimitExceeded"));
    QVERIFY(query.error().value("message").toString().startsWith(QStringLiteral("Quota exceeded for quota metric")));
    const Reply inspected = exchange(m_port, "POST", kInspect, {oauth(kToken)},
                                     inspectBody("https://example.com/a", "https://example.com/"));
    QCOMPARE(inspected.status, 429);
    QVERIFY(!inspected.error().contains("errors"));
    // A refused token does not count against the quota, and is refused as before.
    QCOMPARE(exchange(m_port, "GET", kSites, {oauth("ya29.unknown")}).status, 401);

    m_accounts->setRequestsBeforeQuotaExceeded(-1);
    m_accounts->setAnswerDelayMs(300);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(exchange(m_port, "GET", kSites, {oauth(kToken)}).status, 200);
    QVERIFY(timer.elapsed() >= 300);
}

void SimGoogleTest::scenarioAnswersComeBeforeTheModule()
{
    const QByteArray path = kSites + "/" + QUrl::toPercentEncoding("https://example.com/") + "/searchAnalytics/query";
    m_sim.queueResponse("POST", path.toStdString(),
                        SearchConsoleModule::errorAnswer(500, "Internal error encountered.", "INTERNAL"));
    const Reply failed = exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)},
                                  pageQueryBody("https://example.com/a"));
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.error().value("message").toString(), QStringLiteral("Internal error encountered."));
    QCOMPARE(failed.error().value("status").toString(), QStringLiteral("INTERNAL"));
    QCOMPARE(failed.error().value("errors").toArray().first().toObject().value("reason").toString(),
             QStringLiteral("backendError"));
    QCOMPARE(exchange(m_port, "POST", queryPath("https://example.com/"), {oauth(kToken)},
                      pageQueryBody("https://example.com/a"))
                 .status,
             200);

    m_sim.setResponse("POST", kInspect.toStdString(),
                      UrlInspectionModule::errorAnswer(503, "The service is currently unavailable.", "UNAVAILABLE"));
    const Reply unavailable = exchange(m_port, "POST", kInspect, {oauth(kToken)},
                                       inspectBody("https://example.com/a", "https://example.com/"));
    QCOMPARE(unavailable.status, 503);
    QCOMPARE(unavailable.error().value("status").toString(), QStringLiteral("UNAVAILABLE"));

    const Reply unknown =
        exchange(m_port, "GET", "/googleapis/webmasters/v3/sites/x/searchAnalytics/query", {oauth(kToken)});
    QCOMPARE(unknown.status, 404); // a method the path has not: Google's own page
    QVERIFY(unknown.header("Content-Type").startsWith("text/html"));
    QVERIFY(unknown.body.contains("Error 404 (Not Found)!!1"));
}

void SimGoogleTest::signedInTokenNeedsSearchConsoleScope()
{
    const auto signIn = [&](const QByteArray &scope) {
        const Reply redirect =
            exchange(m_port, "GET",
                     "/google-accounts/o/oauth2/auth/oauthchooseaccount?response_type=code&client_id=" +
                         QUrl::toPercentEncoding(demo::kGoogleClientId) + "&redirect_uri=" + kRedirectEncoded +
                         "&scope=" + QUrl::toPercentEncoding(scope));
        const QUrl location(QString::fromLatin1(redirect.header("Location")));
        const QByteArray code = QUrlQuery(location).queryItemValue("code", QUrl::FullyDecoded).toUtf8();
        const Reply token = exchange(
            m_port, "POST", "/google-accounts/o/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"},
            "code=" + QUrl::toPercentEncoding(code) + "&client_id=" + QUrl::toPercentEncoding(demo::kGoogleClientId) +
                "&client_secret=" + QUrl::toPercentEncoding(demo::kGoogleClientSecret) +
                "&redirect_uri=" + kRedirectEncoded + "&grant_type=authorization_code");
        return token.json().value("access_token").toString().toLatin1();
    };
    const QByteArray searchConsole = signIn(kReadonlyScope);
    QVERIFY(!searchConsole.isEmpty());
    const Reply listed = exchange(m_port, "GET", kSites, {oauth(searchConsole)});
    QCOMPARE(listed.status, 200);
    QCOMPARE(listed.json().value("siteEntry").toArray().size(), 5);

    const QByteArray indexing = signIn("https://www.googleapis.com/auth/indexing");
    QCOMPARE(exchange(m_port, "GET", kSites, {oauth(indexing)}).status, 403);
    QCOMPARE(exchange(m_port, "GET", kSites, {oauth(kFullScopeToken)}).status, 200);
}

void SimGoogleTest::trends_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("query");

    QTest::newRow("words joined by +") << QByteArray("oak+dining+table") << QStringLiteral("oak dining table");
    QTest::newRow("Cyrillic, percent-encoded UTF-8")
        << QByteArray("%D0%B4%D0%B8%D0%B2%D0%B0%D0%BD+%D0%BA%D1%83%D0%BF%D0%B8%D1%82%D1%8C")
        << QStringLiteral("диван купить");
    QTest::newRow("empty query") << QByteArray() << QString();
}

void SimGoogleTest::trends()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, query);

    const Reply reply = exchange(m_port, "GET", "/trends?query=" + encoded + "&lang=us");
    QCOMPARE(reply.status, 200);
    const QJsonArray data = reply.json().value("data").toArray();
    const auto expected = TrendsModule::generatedSeries(
        query.toStdString(), std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    QCOMPARE(data.size(), qsizetype(expected.size()));
    if (query.isEmpty()) {
        QCOMPARE(data.size(), 0);
        return;
    }
    QCOMPARE(data.size(), 260); // five years of weeks
    int peak = 0;
    QString previousDate;
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject point = data[i].toObject();
        QCOMPARE(point.keys(), QStringList({"date", "value"}));
        QCOMPARE(point.value("date").toString().toStdString(), expected[size_t(i)].date);
        QCOMPARE(point.value("value").toInteger(), expected[size_t(i)].value);
        QVERIFY(point.value("date").toString() > previousDate);
        previousDate = point.value("date").toString();
        peak = std::max(peak, point.value("value").toInt());
    }
    QCOMPARE(peak, 100);
    QVERIFY(!reply.body.contains(".0")); // whole numbers
}

void SimGoogleTest::trendsRefusals()
{
    m_trends.setSeries("rare query", {});
    const QByteArray noData = R"({"data":[]})";
    QCOMPARE(exchange(m_port, "GET", "/trends?query=rare+query&lang=us").body.trimmed(), noData);
    m_trends.setSeries("sofa", {{"Jan 2020", 3}, {"Feb 2020", 100}});
    const QByteArray twoPoints = R"({"data":[{"date":"Jan 2020","value":3},{"date":"Feb 2020","value":100}]})";
    QCOMPARE(exchange(m_port, "GET", "/trends/?query=sofa&lang=us").body.trimmed(), twoPoints);

    const Reply missing = exchange(m_port, "GET", "/trends?lang=us");
    QCOMPARE(missing.status, 400);
    QVERIFY(missing.json().contains("error"));
    QCOMPARE(exchange(m_port, "POST", "/trends?query=sofa&lang=us").status, 405);
    QCOMPARE(exchange(m_port, "GET", "/trendsetter?query=sofa").status, 404);
}

void SimGoogleTest::demoAccountIsInstalledWithEveryService()
{
    SimServer demo;
    installAllServices(demo);
    QVERIFY(demo.start());
    const Reply sites = exchange(demo.port(), "GET", kSites, {oauth(demo::kGoogleToken)});
    QCOMPARE(sites.status, 200);
    QStringList urls;
    for (const QJsonValue &entry : sites.json().value("siteEntry").toArray())
        urls << entry.toObject().value("siteUrl").toString();
    QCOMPARE(urls, QStringList({"sc-domain:example.com", "https://example.com/", "https://shop.example.com/",
                                "https://xn--e1afmkfd.xn--p1ai/", "http://blog.example.org/", "https://example.net/"}));

    const Reply shop = exchange(demo.port(), "POST", queryPath("https://shop.example.com/"),
                                {oauth(demo::kGoogleToken), "Content-Type: text/html"},
                                R"({"startDate":"2024-03-01","endDate":"2024-03-31","dimensions":["QUERY","PAGE"],)"
                                R"("rowLimit":25000,"startRow":25000})");
    QCOMPARE(shop.status, 200);
    QCOMPARE(shop.json().value("rows").toArray().size(), 5001);

    const Reply inspected = exchange(demo.port(), "POST", kInspect, {oauth(demo::kGoogleToken)},
                                     inspectBody("https://example.com/", "sc-domain:example.com"));
    QCOMPARE(inspected.status, 200);
    QCOMPARE(
        inspected.json().value("inspectionResult").toObject().value("indexStatusResult").toObject().value("verdict"),
        QJsonValue("PASS"));
    QCOMPARE(exchange(demo.port(), "GET", "/trends?query=sofa&lang=us").status, 200);
}

// The rationing in front of URL Inspection, set through the control
// interface: each request's answer in turn ("200", "429 day", "429 minute",
// "503", "dropped"), the quota's words in Google's object, and a Retry-After
// where the setting or the minute asks for one.
void SimGoogleTest::rationRefusesInGooglesWords_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("retryAfter"); // of the refusals; "minute": 1..60
    QTest::newRow("per day, then a new day")
        << QByteArray(R"({"perDay":2})") << QStringList{"200", "200", "429 day", "429 day", "advance", "200"}
        << QByteArray();
    QTest::newRow("per minute names the rest of the minute")
        << QByteArray(R"({"perMinute":2})") << QStringList{"200", "200", "429 minute"} << QByteArray("minute");
    QTest::newRow("a burst of two 503 in every three")
        << QByteArray(R"({"failEvery":3,"failBurst":2,"retryAfterSeconds":7})")
        << QStringList{"200", "503", "503", "200", "503"} << QByteArray("7");
    QTest::newRow("bursts of 500") << QByteArray(R"({"failEvery":2,"failStatus":500})")
                                   << QStringList{"200", "500", "200", "500"} << QByteArray();
    QTest::newRow("dropped connections") << QByteArray(R"({"failEvery":2,"dropConnection":true})")
                                         << QStringList{"200", "dropped", "200"} << QByteArray();
}

void SimGoogleTest::rationRefusesInGooglesWords()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, retryAfter);
    QCOMPARE(exchange(m_port, "POST", "/__sim/ration/searchconsole", {}, settings).status, 200);
    const QByteArray body = R"({"inspectionUrl": "https://example.com/", "siteUrl": "https://example.com/"})";
    for (const QString &expected : answers) {
        if (expected == QLatin1String("advance")) {
            QCOMPARE(exchange(m_port, "POST", "/__sim/ration/searchconsole", {}, R"({"advanceDay":true})").status,
                     200);
            continue;
        }
        const Reply reply = exchange(m_port, "POST", kInspect, {oauth(kToken)}, body);
        QVERIFY2(expected != QLatin1String("dropped") || reply.status == 0, qPrintable(expected));
        if (expected == QLatin1String("dropped"))
            continue;
        QCOMPARE(QString::number(reply.status), expected.section(' ', 0, 0));
        if (reply.status == 200)
            continue;
        const QJsonObject error = reply.error();
        QCOMPARE(error.value("code").toInt(), reply.status);
        if (reply.status == 429) {
            QCOMPARE(error.value("status").toString(), QStringLiteral("RESOURCE_EXHAUSTED"));
            QVERIFY2(error.value("message").toString().contains("'Queries per " + expected.section(' ', 1)),
                     qPrintable(error.value("message").toString()));
        } else {
            QCOMPARE(error.value("status").toString(), reply.status == 500 ? QStringLiteral("INTERNAL")
                                                                           : QStringLiteral("UNAVAILABLE"));
        }
        const QByteArray header = reply.header("Retry-After");
        if (retryAfter == "minute" && expected.endsWith(QLatin1String("minute")))
            QVERIFY2(header.toInt() >= 1 && header.toInt() <= 60, header.constData());
        else if (retryAfter != "minute")
            QCOMPARE(header, retryAfter);
    }
}

QTEST_GUILESS_MAIN(SimGoogleTest)
#include "tst_simgoogle.moc"
