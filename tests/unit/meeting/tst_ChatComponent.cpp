// The chat pod: link formatting, the recipient list, delivered messages and the history, the
// line limit, the typing line, the chat rights, and the meeting screen's send and typing rules.
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/renderers/ChatComponent.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"

#include <QAbstractItemModelTester>
#include <QTextDocument>
#include <QtTest>

using rtmp::amf::Value;

namespace {

// Attendee record with the people numbered from 0, unlike the history below, which counts from 1.
// OPERATOR is the text "true" or "false", not a boolean. One guest {"G", "g", false} gives TOTAL
// 1, NAME-0 "G", ID-0 "g" and OPERATOR-0 "false".
Value attendees(const QList<std::tuple<QString, QString, bool>> &people)
{
    Value list = Value::object();
    list.set("TOTAL", Value(double(people.size())));
    for (int k = 0; k < people.size(); ++k) {
        const std::string n = std::to_string(k);
        list.set("NAME-" + n, Value(std::get<0>(people[k]).toStdString()));
        list.set("ID-" + n, Value(std::get<1>(people[k]).toStdString()));
        list.set("OPERATOR-" + n, Value(std::get<2>(people[k]) ? "true" : "false"));
    }
    return list;
}

// One message in the shape addNewMessage() takes. `from` and `to` are client IDs (or a word such
// as "Everyone"), while `user` is the name shown on the line; swapping them would break the test
// for the user's own messages.
Value delivered(const QString &from, const QString &to, const QString &user, const QString &text)
{
    return Value::object({{"from", Value(from.toStdString())},
                          {"to", Value(to.toStdString())},
                          {"user", Value(user.toStdString())},
                          {"chatMessage", Value(text.toStdString())}});
}

// A history of (to, user, text) entries, numbered from 1.
Value history(const QList<std::tuple<QString, QString, QString>> &entries)
{
    Value record = Value::object();
    for (int k = 0; k < entries.size(); ++k) {
        // The entries count from 1, so the last index equals numberOfMessages.
        const std::string n = std::to_string(k + 1);
        record.set("to - " + n, Value(std::get<0>(entries[k]).toStdString()));
        record.set("user - " + n, Value(std::get<1>(entries[k]).toStdString()));
        record.set("chatMessage - " + n, Value(std::get<2>(entries[k]).toStdString()));
    }
    // Without this count populateAllMessages() shows nothing, whatever entries the record holds;
    // historyShowsWhatIsForThisUser() relies on that.
    record.set("numberOfMessages", Value(double(entries.size())));
    return record;
}

// Joins the plain name and message of each line, in screen order. The lbl forms are left out on
// purpose, as lblName() already ends in ": " and lblMessage() holds escaped markup, which would
// make the expected lists hard to read.
QStringList shownTexts(const ChatComponent &chat)
{
    QStringList out;
    for (const ChatLines::Line &line : chat.chatContainer()->lines())
        out << line.text.name() + QLatin1String(": ") + line.text.message();
    return out;
}

// Every value made here is text, which is what the chat rights are compared with. The row "boolean
// true" therefore builds its map by hand.
QVariantMap rights(std::initializer_list<std::pair<const char *, const char *>> fields)
{
    QVariantMap record;
    for (const auto &[field, value] : fields)
        record.insert(QString::fromLatin1(field), QString::fromLatin1(value));
    return record;
}

// The space in "href =" is part of the expected text: the rows compare whole strings, so this must
// match the formatting character for character.
const QString anchorOpen = QStringLiteral("<a href ='event:");
// The address stands twice, as the target and as the visible text. It is put in as given, so a row
// with an ampersand has to pass "&amp;" itself.
QString link(const QString &address)
{
    return anchorOpen + address + QStringLiteral("' TARGET='_blank' ><font color='#0000FF'>") +
           address + QStringLiteral("</font></a>");
}

} // namespace

using ChatEntries = QList<std::tuple<QString, QString, QString>>;
// QFETCH needs the type known to the meta-type system. The alias is needed too, since the commas
// inside the tuple would split the macro's argument.
Q_DECLARE_METATYPE(ChatEntries)

class tst_ChatComponent : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. UtilityClass is one shared object, so an ID such as
    // "me2" or a host flag set by one test would otherwise carry over into the next.
    void init()
    {
        UtilityClass::getInstance()->setClientID(QStringLiteral("me"));
        UtilityClass::getInstance()->setIsHost(false);
        UtilityClass::getInstance()->setIsPrivateModeOn(false);
    }
    // Runs after each row even when a check failed, and also after the many tests that did not
    // call openMeeting(), so tearDown() has to accept a fixture that was not set up.
    void cleanup() { fixture.tearDown(); }

    // Qt Test runs each private slot as a test. A slot ending in _data is not a test but fills the
    // table for the slot of the same name, so the two names must change together.
    void parseMessage_data();
    void parseMessage();
    void formattedTextNeverCarriesMarkupOfItsOwn_data();
    void formattedTextNeverCarriesMarkupOfItsOwn();
    void linksOpenOnlyHttpAddresses_data();
    void linksOpenOnlyHttpAddresses();
    void recipientList_data();
    void recipientList();
    void joinsAndLeavesKeepTheChoice();
    void deliveredMessages_data();
    void deliveredMessages();
    void lineLimit_data();
    void lineLimit();
    void historyShowsWhatIsForThisUser();
    void historyAfterReconnectionShowsEachMessageOnce();
    void historyInAnotherOrderShowsEachMessageOnce();
    void ownLineIsMatchedByItsSender_data();
    void ownLineIsMatchedByItsSender();
    void typingLine_data();
    void typingLine();
    void chatRights_data();
    void chatRights();
    void dropDownDisablesTheInputWhileOpen();
    void typingReports_data();
    void typingReports();
    void sending_data();
    void sending();
    void inputKeepsToTheLongestMessage();
    void modelsPassTheModelTester();
    void sendButton_data();
    void sendButton();
    void linesTellTheirTimeAndSide();

private:
    AfterHostLoginView *openMeeting(bool host);
    QStringList reportsMade() const;

    // Set up by openMeeting() alone; tests of a bare ChatComponent do without it. It collects the
    // notifications that reportsMade() and sending() read back.
    SessionFixture fixture;
};

void tst_ChatComponent::parseMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");

    QTest::newRow("address after a space") << "see http://a.example/x?y=1#z now"
                                           << "see " + link("http://a.example/x?y=1#z") + " now";
    // Just the first four letters of the scheme are lowered: HTTPS becomes httpS, and the capitals
    // of host and path stay as typed.
    QTest::newRow("https and capitals") << "go HTTPS://A.Example/P"
                                        << "go " + link("httpS://A.Example/P");
    // The space before the address stays, so that it does not join the word before it.
    QTest::newRow("www after a space") << "see www.a.example ok"
                                       << "see " + link("http://www.a.example") + " ok";
    QTest::newRow("www in capitals") << "see WWW.A.Example"
                                     << "see " + link("http://www.A.Example");
    // The link begins at "www" even inside a word, which leaves "on" as plain text before it.
    QTest::newRow("www glued to a word") << "agenda is onwww.a.example/agenda"
                                         << "agenda is on" + link("http://www.a.example/agenda");
    // A "www" with nothing before it stays plain text, as does one after a slash in the next row.
    // An address with its scheme has no such condition and is linked at the very start.
    QTest::newRow("www at the start") << "www.a.example"
                                      << "www.a.example";
    QTest::newRow("www after a slash") << "a/www.b"
                                       << "a/www.b";
    QTest::newRow("address at the start") << "http://a.example" << link("http://a.example");
    QTest::newRow("brackets and ampersand") << "a<b>&c"
                                            << "a&lt;b&gt;&amp;c";
    // The ampersand is escaped in the target as well as in the visible text, so the target has to
    // be unescaped before it is opened; linksOpenOnlyHttpAddresses() covers that half.
    QTest::newRow("ampersand in an address") << "x http://a.example/?p=1&q=2 y"
                                             << "x " + link("http://a.example/?p=1&amp;q=2") + " y";
    // An angle bracket is no part of an address: the link closes before it and the bracket follows
    // in escaped form.
    QTest::newRow("bracket ends an address") << "x http://a.example/<b>"
                                             << "x " + link("http://a.example/") + "&lt;b&gt;";
    QTest::newRow("bracket before www") << "<www.a.example"
                                        << "&lt;" + link("http://www.a.example");
    QTest::newRow("two addresses") << "http://a.example and http://b.example"
                                   << link("http://a.example") + " and " + link("http://b.example");
    // A bare scheme is still turned into a link. It is the click that does nothing, as the row "no
    // host" further down shows.
    QTest::newRow("scheme without address") << "http:// x" << link("http://") + " x";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ChatComponent::parseMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    QCOMPARE(ChatText::parseMessage(text), formatted);
}

// Typed text that tries to become markup: tags, quotes that would close the href early, another
// scheme, entities written out by hand, and a complete anchor.
void tst_ChatComponent::formattedTextNeverCarriesMarkupOfItsOwn_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tag") << "<b>bold</b><img src=x>";
    QTest::newRow("quote in an address") << "http://a.example/' onclick='x";
    QTest::newRow("double quote") << "http://a.example/\" onclick=\"x";
    QTest::newRow("javascript") << "javascript:alert(1) JavaScript://x http://a.example";
    QTest::newRow("entity") << "&lt;b&gt; &#60;b&#62;";
    QTest::newRow("anchor") << "<a href='javascript:x'>t</a>";
}

void tst_ChatComponent::formattedTextNeverCarriesMarkupOfItsOwn()
{
    QFETCH(QString, text);
    const QString formatted = ChatText::parseMessage(text);
    // Take out the links this formatting makes; nothing else may be markup.
    static const QRegularExpression made(
        QStringLiteral("<a href ='event:(https?://[A-Za-z0-9=./%?#_&;-]*)' TARGET='_blank' >"
                       "<font color='#0000FF'>\\1</font></a>"));
    // The pattern accepts a link only if its visible text repeats the target (\1) and the target
    // has no quote or bracket. A link that is off in any way is therefore not removed, and its
    // "<a" fails the check below.
    QString rest = formatted;
    rest.remove(made);
    QVERIFY2(!rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>')) &&
                 !rest.contains(QLatin1Char('"')) && !rest.contains(QLatin1Char('\'')),
             qPrintable(formatted));
    for (const QRegularExpressionMatch &m : made.globalMatch(formatted)) {
        const QString address = m.captured(1);
        QVERIFY(!address.contains(QLatin1Char('\'')));
        QVERIFY(address.startsWith(QLatin1String("http")));
    }
    // What is shown reads as typed.
    QTextDocument document;
    // Rich text decodes entities, so a typed "&lt;b&gt;" comes back unchanged only if its
    // ampersands were escaped again.
    document.setHtml(formatted);
    QString plain = document.toPlainText();
    QString typed = text;
    QCOMPARE(plain.remove(QLatin1Char(' ')).toLower(), typed.remove(QLatin1Char(' ')).toLower());
}

// An empty `opened` means that no address may reach the browser. Otherwise "event:" is cut off and
// "&amp;" turned back into "&", with the rest unchanged.
void tst_ChatComponent::linksOpenOnlyHttpAddresses_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::newRow("http") << "event:http://a.example/x"
                          << "http://a.example/x";
    QTest::newRow("https") << "event:https://a.example"
                           << "https://a.example";
    QTest::newRow("capitals") << "event:httpS://A.example"
                              << "httpS://A.example";
    QTest::newRow("ampersand") << "event:http://a.example/?p=1&amp;q=2"
                               << "http://a.example/?p=1&q=2";
    // The scheme must be exactly http or https; beginning with "https" is not enough.
    QTest::newRow("many s") << "event:httpsss://a.example"
                            << "";
    QTest::newRow("javascript") << "event:javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "event:file:///etc/passwd"
                          << "";
    QTest::newRow("no host") << "event:http://"
                             << "";
}

void tst_ChatComponent::linksOpenOnlyHttpAddresses()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    // The double goes in before the click and is kept here as well, so that its lists can be read
    // afterwards.
    auto browser = std::make_shared<RecordingBrowser>();
    PlatformServices::setBrowser(browser);
    ChatComponent chat;
    chat.linkActivated(link);
    // Opened and refused are added up because the double may file an address under either. What
    // counts is whether the component handed one over: exactly one, or none for the rows with an
    // empty `opened`.
    QCOMPARE(browser->opened.size() + browser->refused.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(browser->opened.value(0, browser->refused.value(0)), QUrl(opened));
    // The browser is set for the whole process, so the double is taken out again once the row is
    // done.
    PlatformServices::setBrowser(nullptr);
}

// "Everyone" comes first, then the hosts with the later one ahead (h2 before h1), then the guests.
// The mode does not change the order, only the first choice: a guest in private mode starts at the
// first host instead of "Everyone".
void tst_ChatComponent::recipientList_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("privateMode");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("chosen");

    // The user himself ("me") is no recipient.
    const QStringList order{"Everyone", "h2", "h1", "g"};
    QTest::newRow("host") << true << false << order << "Everyone";
    QTest::newRow("host in private mode") << true << true << order << "Everyone";
    QTest::newRow("guest") << false << false << order << "Everyone";
    QTest::newRow("guest in private mode: the later host") << false << true << order << "h2";
}

void tst_ChatComponent::recipientList()
{
    QFETCH(bool, host);
    QFETCH(bool, privateMode);
    QFETCH(QStringList, order);
    QFETCH(QString, chosen);
    UtilityClass::getInstance()->setIsHost(host);
    UtilityClass::getInstance()->setIsPrivateModeOn(privateMode);
    ChatComponent chat;
    // "Me" has the ID that init() set, which is how the list knows whom to leave out; four people
    // in, three and "Everyone" out.
    chat.setDataProvider(attendees(
        {{"H1", "h1", true}, {"Me", "me", false}, {"H2", "h2", true}, {"G", "g", false}}));
    QStringList uids;
    for (const auto &entry : chat.userList()->entries())
        uids << entry.uid;
    QCOMPARE(uids, order);
    QCOMPARE(chat.selectedUid(), chosen);
    QCOMPARE(chat.userList()->entries().front().name, QStringLiteral("Everyone"));
}

// The choice belongs to a person, not to a row. With "g" chosen at row 1, host "h" joins ahead of
// it and moves it to row 2, then leaves and moves it back; "g" stays chosen throughout. Only when
// "g" leaves does the choice fall back to "Everyone".
void tst_ChatComponent::joinsAndLeavesKeepTheChoice()
{
    ChatComponent chat;
    chat.setDataProvider(attendees({{"G", "g", false}}));
    chat.setSelectedIndex(1);
    chat.addConnectedUser(Value::object({{"NAME", "H"}, {"ID", "h"}, {"OPERATOR", "true"}}));
    chat.addConnectedUser(Value::object({{"NAME", "K"}, {"ID", "k"}, {"OPERATOR", "false"}}));
    QStringList uids;
    for (const auto &entry : chat.userList()->entries())
        uids << entry.uid;
    QCOMPARE(uids, (QStringList{"Everyone", "h", "g", "k"}));
    QCOMPARE(chat.selectedUid(), QStringLiteral("g"));
    chat.removeDisconnectedUser(Value::object({{"ID", "h"}}));
    QCOMPARE(chat.selectedUid(), QStringLiteral("g"));
    chat.removeDisconnectedUser(Value::object({{"ID", "g"}}));
    QCOMPARE(chat.selectedUid(), QStringLiteral("Everyone"));
    chat.removeDisconnectedUser(Value::object({{"ID", "nobody"}}));
    // An unknown ID changes nothing: "Everyone" and "k" remain.
    QCOMPARE(chat.userList()->rowCount(), 2);
    // The user's own join, seen by his own client, adds nobody to write to.
    chat.addConnectedUser(Value::object({{"NAME", "Me"}, {"ID", "me"}, {"OPERATOR", "true"}}));
    QCOMPARE(chat.userList()->rowCount(), 2);
}

// The receiver is "me", a guest, as init() left it. The colour is compared for shown lines alone,
// so the 0 in the other rows has no meaning.
void tst_ChatComponent::deliveredMessages_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("colour");
    QTest::newRow("to everyone") << "x"
                                 << "Everyone" << true << 0;
    QTest::newRow("to me alone") << "x"
                                 << "me" << true << 30464;
    QTest::newRow("to another user") << "x"
                                     << "y" << false << 0;
    QTest::newRow("to the hosts") << "x"
                                  << "$ChatOnlyWithHost$" << false << 0;
    // A message from the user's own ID is dropped, because addOwnLine() has already put it on
    // screen when it was sent; showing it again would double it.
    QTest::newRow("my own") << "me"
                            << "Everyone" << false << 0;
}

void tst_ChatComponent::deliveredMessages()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, shown);
    QFETCH(int, colour);
    ChatComponent chat;
    QSignalSpy scrolled(&chat, &ChatComponent::scrollToBottom);
    chat.addNewMessage(delivered(from, to, "Ann", "hi <you>"));
    QCOMPARE(chat.totalMessages(), shown ? 1 : 0);
    // The view is asked to scroll only when a line was added, so a message for somebody else does
    // not move the reader's position.
    QCOMPARE(scrolled.count(), shown ? 1 : 0);
    if (shown) {
        // Reading front() is allowed only here, as the list is empty in the rows that show
        // nothing.
        const ChatText &line = chat.chatContainer()->lines().front().text;
        QCOMPARE(line.lblName(), QStringLiteral("Ann: "));
        QCOMPARE(line.lblMessage(), QStringLiteral("hi &lt;you&gt;"));
        QCOMPARE(line.colour(), colour);
    }
}

// A received message that finds 500 lines or more first takes away 500, then adds itself. 500
// gives 500 - 500 + 1 = 1, 499 gives 499 + 1 = 500, and 600 own lines give 600 - 500 + 1 = 101.
void tst_ChatComponent::lineLimit_data()
{
    QTest::addColumn<int>("ownLines");
    QTest::addColumn<int>("receivedBefore");
    QTest::addColumn<int>("left");
    QTest::newRow("500 then one more: the newest alone") << 0 << 500 << 1;
    QTest::newRow("499 then one more: all 500") << 0 << 499 << 500;
    QTest::newRow("own lines count") << 300 << 200 << 1;
    QTest::newRow("own lines past the limit wait") << 600 << 0 << 101;
}

void tst_ChatComponent::lineLimit()
{
    QFETCH(int, ownLines);
    QFETCH(int, receivedBefore);
    QFETCH(int, left);
    ChatComponent chat;
    for (int i = 0; i < ownLines; ++i)
        chat.addOwnLine("Me", QString::number(i), "Everyone", 0);
    // Own lines do not apply the limit themselves: all 600 still stand here, until the next
    // received message trims them.
    QCOMPARE(chat.totalMessages(), ownLines);
    for (int i = 0; i < receivedBefore; ++i)
        chat.addNewMessage(delivered("x", "Everyone", "X", QString::number(i)));
    // This is the message that meets the limit; the ones before it were chosen to stop at or below
    // 500. It must survive the trimming as the last line.
    chat.addNewMessage(delivered("x", "Everyone", "X", "newest"));
    QCOMPARE(chat.totalMessages(), left);
    QCOMPARE(chat.chatContainer()->lines().back().text.message(), QStringLiteral("newest"));
    // A message not shown still applies the limit, and emptying starts again at 0.
    chat.removeAllChatMessages();
    QCOMPARE(chat.totalMessages(), 0);
}

void tst_ChatComponent::historyShowsWhatIsForThisUser()
{
    ChatComponent chat;
    chat.populateAllMessages(
        history({{"Everyone", "A", "one"}, {"other", "B", "two"}, {"me", "C", "three"}}));
    // The entry for "other" is skipped, though it counts in numberOfMessages.
    QCOMPARE(shownTexts(chat), (QStringList{"A: one", "C: three"}));
    // Without a count nothing shows.
    Value none =
        Value::object({{"to - 1", "Everyone"}, {"user - 1", "A"}, {"chatMessage - 1", "x"}});
    chat.populateAllMessages(none);
    QCOMPARE(chat.totalMessages(), 2);
    // Missing names and texts show empty.
    Value gaps = Value::object({{"numberOfMessages", 1.0}, {"to - 1", "Everyone"}});
    chat.populateAllMessages(gaps);
    // The history is added below what is already shown, hence last(). The ": " comes from
    // shownTexts() joining an empty name and an empty text.
    QCOMPARE(shownTexts(chat).last(), QStringLiteral(": "));
}

// Six lines stand before the drop. The history has no sender ID, so its entries must be matched by
// name and text. "for me" and "mine to B" are missing from it and still have to stay, and only
// "during the drop" is new, which makes seven.
void tst_ChatComponent::historyAfterReconnectionShowsEachMessageOnce()
{
    ChatComponent chat;
    chat.populateAllMessages(history({{"Everyone", "A", "one"}, {"me", "B", "for me"}}));
    chat.addOwnLine("Me", "mine to all", "Everyone", 0);
    chat.addOwnLine("Me", "mine to B", "b", 0);
    chat.addNewMessage(delivered("a", "Everyone", "A", "ok"));
    // The same line twice on purpose: the two equal entries of the history have to find two lines,
    // and neither may be shown again.
    chat.addNewMessage(delivered("a", "Everyone", "A", "ok"));
    const QStringList before = shownTexts(chat);

    // A reconnection under a new client ID: the history holds what everyone read, the user's own
    // line to everyone (under the server's name for the user), and what came during the drop.
    UtilityClass::getInstance()->setClientID(QStringLiteral("me2"));
    chat.populateAllMessages(history({{"Everyone", "A", "one"},
                                      {"Everyone", "Me", "mine to all"},
                                      {"Everyone", "A", "ok"},
                                      {"Everyone", "A", "ok"},
                                      {"Everyone", "C", "during the drop"}}));
    QCOMPARE(shownTexts(chat), before + QStringList{"C: during the drop"});

    // The same history once more adds nothing.
    chat.populateAllMessages(history({{"Everyone", "A", "one"},
                                      {"Everyone", "Me", "mine to all"},
                                      {"Everyone", "A", "ok"},
                                      {"Everyone", "A", "ok"},
                                      {"Everyone", "C", "during the drop"}}));
    // Still seven: the line added by the first history must itself be matched by the second.
    QCOMPARE(chat.totalMessages(), before.size() + 1);
}

void tst_ChatComponent::historyInAnotherOrderShowsEachMessageOnce()
{
    // The own line shows at once, before a line typed at the same moment elsewhere that the
    // server stored first.
    ChatComponent chat;
    chat.addOwnLine("Me", "two", "Everyone", 0);
    chat.addNewMessage(delivered("a", "Everyone", "A", "one"));
    chat.addNewMessage(delivered("c", "Everyone", "C", "three"));
    // Three lines, in the order two, one, three, while the history has one, two, three. Matching
    // that only moved forward through the screen would miss "one" and show it twice.
    const int before = chat.totalMessages();
    UtilityClass::getInstance()->setClientID(QStringLiteral("me2"));
    chat.populateAllMessages(
        history({{"Everyone", "A", "one"}, {"Everyone", "Me", "two"}, {"Everyone", "C", "three"}}));
    QCOMPARE(chat.totalMessages(), before);
    QCOMPARE(shownTexts(chat).size(), 3);
}

void tst_ChatComponent::ownLineIsMatchedByItsSender_data()
{
    using Entries = ChatEntries;
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("expected");
    // On screen: the own "ok", then X's "ok" as delivered. Each stays once, where it stands.
    QTest::newRow("history in the other order")
        << Entries{{"Everyone", "X", "ok"}, {"Everyone", "Me", "ok"}}
        << QStringList{"Me: ok", "X: ok"};
    QTest::newRow("history in the same order")
        << Entries{{"Everyone", "Me", "ok"}, {"Everyone", "X", "ok"}}
        << QStringList{"Me: ok", "X: ok"};
    // The own line never reached the service: it stays, X's line is matched.
    QTest::newRow("own line missing")
        << Entries{{"Everyone", "X", "ok"}} << QStringList{"Me: ok", "X: ok"};
}

// Both lines have the same text and recipient, so the name is all that tells them apart. The
// expected list is the screen order in each row, whatever the order of the history.
void tst_ChatComponent::ownLineIsMatchedByItsSender()
{
    QFETCH(ChatEntries, entries);
    QFETCH(QStringList, expected);
    ChatComponent chat;
    chat.addOwnLine("Me", "ok", "Everyone", 0);
    chat.addNewMessage(delivered("x", "Everyone", "X", "ok"));
    // The own line was added while the ID was "me", so a match that depended on the current ID
    // would fail from here on.
    UtilityClass::getInstance()->setClientID(QStringLiteral("me2"));
    chat.populateAllMessages(history(entries));
    QCOMPARE(shownTexts(chat), expected);
}

// The count decides: 0 or a missing count gives an empty line even with a name present, 1 gives
// the name, and 3 gives the number without needing a name. A count sent as text works like a
// number.
void tst_ChatComponent::typingLine_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("nobody") << QVariantMap{{"totalTyping", 0}, {"userName", "Ann"}} << "";
    QTest::newRow("missing") << QVariantMap{} << "";
    QTest::newRow("one") << QVariantMap{{"totalTyping", 1}, {"userName", "Ann"}}
                         << "(Ann is typing...)";
    QTest::newRow("one as text") << QVariantMap{{"totalTyping", "1"}, {"userName", "Ann"}}
                                 << "(Ann is typing...)";
    QTest::newRow("three") << QVariantMap{{"totalTyping", 3}} << "(3 attendees are typing...)";
}

void tst_ChatComponent::typingLine()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, text);
    ChatComponent chat;
    // A first record with two people typing makes sure that the rows expecting an empty text see
    // the line cleared, not merely never filled.
    chat.setTypingStatus(Value::object({{"totalTyping", 2.0}}));
    chat.setTypingStatus(AmfVariant::fromVariant(record));
    QCOMPARE(chat.lblTypingStatus(), text);
}

// Only the exact text "true" grants a right; "TRUE", "yes" and a real boolean do not.
// CHAT_ONLY_WITH_HOST outweighs the others and moves the choice to the first host.
// PRIVATE_TEXT_CHAT frees the recipient list, but without TEXT_CHAT it shows nothing.
void tst_ChatComponent::chatRights_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("free");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("hosts only wins") << rights({{"CHAT_ONLY_WITH_HOST", "true"},
                                                {"PRIVATE_TEXT_CHAT", "true"},
                                                {"TEXT_CHAT", "true"}})
                                     << true << false << "h2";
    QTest::newRow("private and text")
        << rights({{"PRIVATE_TEXT_CHAT", "true"}, {"TEXT_CHAT", "true"}}) << true << true
        << "Everyone";
    QTest::newRow("text only") << rights({{"TEXT_CHAT", "true"}}) << true << false << "Everyone";
    QTest::newRow("private alone")
        << rights({{"PRIVATE_TEXT_CHAT", "true"}}) << false << false << "g";
    QTest::newRow("TRUE") << rights({{"TEXT_CHAT", "TRUE"}}) << false << false << "g";
    QTest::newRow("yes") << rights({{"TEXT_CHAT", "yes"}}) << false << false << "g";
    QTest::newRow("absent") << QVariantMap{} << false << false << "g";
    QTest::newRow("boolean true") << QVariantMap{{"TEXT_CHAT", true}} << false << false << "g";
}

void tst_ChatComponent::chatRights()
{
    QFETCH(QVariantMap, record);
    QFETCH(bool, shown);
    QFETCH(bool, free);
    QFETCH(QString, chosen);
    ChatComponent chat;
    chat.setDataProvider(attendees({{"G", "g", false}, {"H1", "h1", true}, {"H2", "h2", true}}));
    // The list reads Everyone, h2, h1, g, so row 3 is "g". That is why "g" is expected wherever
    // the rights leave the choice alone.
    chat.setSelectedIndex(3);
    // Switched off beforehand, so that an enabled list in the row "private and text" can only come
    // from the rights.
    chat.setUserListEnabled(false);
    chat.setChatControl(record);
    QCOMPARE(chat.controlsVisible(), shown);
    // With the controls hidden the state of the list is not laid down, so it is not compared.
    if (shown)
        QCOMPARE(chat.userListEnabled(), free);
    QCOMPARE(chat.selectedUid(), chosen);
}

void tst_ChatComponent::dropDownDisablesTheInputWhileOpen()
{
    ChatComponent chat;
    chat.userListOpened();
    QVERIFY(!chat.inputEnabled());
    chat.userListClosed();
    QVERIFY(chat.inputEnabled());
    // Closing the list must bring back the state from before it opened, not simply enable the
    // input: an input that was already off has to stay off.
    chat.setInputEnabled(false);
    chat.userListOpened();
    chat.userListClosed();
    QVERIFY(!chat.inputEnabled());
}

// Puts the meeting on top of a bare QObject in the navigator and returns the active view. The
// user's state is set before the view is made, and what the opening itself sent is cleared, so
// that tests count only their own notifications. The result is null if the active view is of
// another type.
AfterHostLoginView *tst_ChatComponent::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(host);
    state->setClientID(QStringLiteral("me"));
    state->setUserName(QStringLiteral("Me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    fixture.clearDelivered();
    return meeting;
}

// Keeps the typing notifications in the order they were sent and skips all others.
QStringList tst_ChatComponent::reportsMade() const
{
    QStringList out;
    for (const QString &name : fixture.names()) {
        if (name == QLatin1String(ApplicationFacade::USER_STARTED_TYPING))
            out << QStringLiteral("start");
        else if (name == QLatin1String(ApplicationFacade::USER_STOPPED_TYPING))
            out << QStringLiteral("stop");
    }
    return out;
}

// The length after an edit decides: exactly one character reports a start, none reports a stop,
// anything else is silent. So "a", "ab", "a", "" gives start, nothing, start, stop, and a pasted
// text reports no start but still a stop when emptied.
void tst_ChatComponent::typingReports_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("one character") << QStringList{"a"} << QStringList{"start"};
    QTest::newRow("two characters") << QStringList{"a", "ab"} << QStringList{"start"};
    QTest::newRow("typed and deleted")
        << QStringList{"a", "ab", "a", ""} << QStringList{"start", "start", "stop"};
    QTest::newRow("pasted") << QStringList{"pasted text"} << QStringList{};
    QTest::newRow("pasted then emptied") << QStringList{"pasted text", ""} << QStringList{"stop"};
}

void tst_ChatComponent::typingReports()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, reports);
    AfterHostLoginView *meeting = openMeeting(false);
    ChatComponent *chat = meeting->chatComponent();
    // No recipient yet: no reports at all.
    chat->textEdited(QStringLiteral("x"));
    chat->textEdited(QString());
    QCOMPARE(reportsMade(), QStringList());

    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST,
                         attendees({{"Me", "me", false}, {"H", "h", true}}));
    chat->setSelectedIndex(1);
    // Drops what filling the list and choosing "h" have sent, so that only the edits below are
    // counted.
    fixture.clearDelivered();
    for (const QString &edit : edits)
        chat->textEdited(edit);
    QCOMPARE(reportsMade(), reports);
    // A start report carries the chosen recipient's ID as a QString body; any_cast throws if that
    // type ever changes.
    for (const SessionFixture::Delivered &d :
         fixture.delivered(QString::fromLatin1(ApplicationFacade::USER_STARTED_TYPING)))
        QCOMPARE(std::any_cast<QString>(d.body), QStringLiteral("h"));
}

// An empty `to` stands for a send that must not happen. A guest in private mode writes to the
// hosts whatever is chosen, and so can send even before the list has come. A host's own line has
// colour 170, a guest's 0.
void tst_ChatComponent::sending_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("privateMode");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("colour");
    QTest::newRow("host to everyone") << true << false << true << "Everyone" << 170;
    QTest::newRow("guest to everyone") << false << false << true << "Everyone" << 0;
    QTest::newRow("guest in private mode") << false << true << true << "$ChatOnlyWithHost$" << 0;
    QTest::newRow("no recipient yet") << false << false << false << "" << 0;
    QTest::newRow("private mode, no recipient yet")
        << false << true << false << "$ChatOnlyWithHost$" << 0;
}

void tst_ChatComponent::sending()
{
    QFETCH(bool, host);
    QFETCH(bool, privateMode);
    QFETCH(bool, withList);
    QFETCH(QString, to);
    QFETCH(int, colour);
    AfterHostLoginView *meeting = openMeeting(host);
    UtilityClass *state = UtilityClass::getInstance();
    // Has to come before the attendees are sent, because the first choice made for the list
    // depends on the mode.
    state->setIsPrivateModeOn(privateMode);
    if (withList)
        SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST,
                             attendees({{"Me", "me", host}, {"H", "h", true}}));
    ChatComponent *chat = meeting->chatComponent();
    // In private mode the choice is left to the component, so that the row tests its own
    // recipient; otherwise row 0 picks "Everyone".
    if (withList && !privateMode)
        chat->setSelectedIndex(0);
    chat->textEdited(QStringLiteral("hello www.a.example"));
    fixture.clearDelivered();
    // Closing the keyboard is what sends the text.
    chat->keyboardClosed();

    const QString sendName = QString::fromLatin1(ApplicationFacade::SEND_CHAT_MESSAGE);
    if (to.isEmpty()) {
        QCOMPARE(fixture.count(sendName), 0);
        QCOMPARE(chat->totalMessages(), 0);
        // A send that cannot go out must leave the typed text in the input, so that the user does
        // not lose it.
        QCOMPARE(chat->textToSend(), QStringLiteral("hello www.a.example"));
        return;
    }
    QCOMPARE(fixture.count(sendName), 1);
    const MediaRecord sent(fixture.lastRecord(sendName));
    // The text travels as typed; the link is made only for the shown line, checked below.
    QCOMPARE(sent.text("newMessage"), QStringLiteral("hello www.a.example"));
    QCOMPARE(sent.text("to"), to);
    QCOMPARE(sent.text("from"), QStringLiteral("me"));
    QCOMPARE(sent.text("user"), QStringLiteral("Me"));
    QCOMPARE(sent.text("conference_id"), QString::fromLatin1(SessionFixture::CONFERENCE_ID));
    QVERIFY(sent.slot("date").isDate());
    // The line appears at once, without the message coming back from the server.
    QCOMPARE(chat->totalMessages(), 1);
    const ChatText &line = chat->chatContainer()->lines().front().text;
    QCOMPARE(line.lblName(), QStringLiteral("Me: "));
    QCOMPARE(line.colour(), colour);
    QVERIFY(line.lblMessage().contains(QLatin1String("event:http://www.a.example")));
    // Shown with its space before the link; sent as typed (above).
    QVERIFY(line.lblMessage().startsWith(QLatin1String("hello <a href")));
    QCOMPARE(chat->textToSend(), QString());
    // The stop report follows the send, and emptying the input made none of its own.
    const QStringList names = fixture.names();
    // A stop report needs a recipient, just as in typingReports(). The row "private mode, no
    // recipient yet" therefore sends its message but reports no stop.
    const bool stops = withList;
    QCOMPARE(names.count(QString::fromLatin1(ApplicationFacade::USER_STOPPED_TYPING)),
             stops ? 1 : 0);
    if (stops)
        QVERIFY(names.indexOf(sendName) <
                names.indexOf(QString::fromLatin1(ApplicationFacade::USER_STOPPED_TYPING)));
    // An empty input sends nothing.
    fixture.clearDelivered();
    // The first send emptied the input, so closing the keyboard again must not repeat the message.
    chat->keyboardClosed();
    QCOMPARE(fixture.count(sendName), 0);
}

void tst_ChatComponent::inputKeepsToTheLongestMessage()
{
    ChatComponent chat;
    // A limit of 0 would let the comparison below pass with nothing kept at all.
    QVERIFY(chat.maxChars() > 0);
    const QString longText(chat.maxChars() + 10, QLatin1Char('x'));
    chat.textEdited(longText);
    QCOMPARE(chat.textToSend().size(), chat.maxChars());
}

void tst_ChatComponent::modelsPassTheModelTester()
{
    ChatComponent chat;
    // Both testers are attached before the first change, so that each insertion, removal and
    // trimming after it is checked as it happens. Declared after `chat`, they are also destroyed
    // before it.
    QAbstractItemModelTester lines(chat.chatContainer(),
                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester recipients(chat.userList(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    chat.setDataProvider(attendees({{"H", "h", true}, {"G", "g", false}}));
    chat.addConnectedUser(Value::object({{"NAME", "K"}, {"ID", "k"}, {"OPERATOR", "true"}}));
    chat.removeDisconnectedUser(Value::object({{"ID", "g"}}));
    // 502 messages cross the limit: number 500 arrives at a full list and trims it, number 501
    // follows. The history's "501" then matches an existing line, and "new" is added.
    for (int i = 0; i < 502; ++i)
        chat.addNewMessage(delivered("x", "Everyone", "X", QString::number(i)));
    chat.addOwnLine("Me", "own", "b", 0);
    chat.populateAllMessages(history({{"Everyone", "X", "501"}, {"Everyone", "Y", "new"}}));
    QCOMPARE(chat.chatContainer()->data(chat.chatContainer()->index(0), ChatLines::NameRole),
             QVariant(QStringLiteral("X: ")));
    chat.removeAllChatMessages();
}

// The column `rights` names the one field set to "true"; empty means no right at all. In private
// mode the hosts are the recipient without a choice, so the last row can send where the one before
// it cannot.
void tst_ChatComponent::sendButton_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("privateMode");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("listOpen");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("text") << "hi" << true << false << "TEXT_CHAT" << false << true;
    QTest::newRow("no text") << "" << true << false << "TEXT_CHAT" << false << false;
    QTest::newRow("spaces only") << "  " << true << false << "TEXT_CHAT" << false << false;
    QTest::newRow("chat not allowed") << "hi" << true << false << "" << false << false;
    QTest::newRow("recipients open") << "hi" << true << false << "TEXT_CHAT" << true << false;
    QTest::newRow("nobody chosen yet") << "hi" << false << false << "TEXT_CHAT" << false << false;
    QTest::newRow("nobody chosen, private mode")
        << "hi" << false << true << "TEXT_CHAT" << false << true;
}

// The button offers a send exactly where a send would go out.
void tst_ChatComponent::sendButton()
{
    QFETCH(QString, text);
    QFETCH(bool, withList);
    QFETCH(bool, privateMode);
    // Hides the helper rights() inside this function, which is why the record is filled by hand
    // below.
    QFETCH(QString, rights);
    QFETCH(bool, listOpen);
    QFETCH(bool, enabled);
    UtilityClass::getInstance()->setIsPrivateModeOn(privateMode);
    ChatComponent chat;
    QSignalSpy sends(&chat, &ChatComponent::sendChatMessage);
    QVERIFY(!chat.sendEnabled());
    if (withList)
        chat.setDataProvider(attendees({{"H", "h", true}}));
    QVariantMap record;
    if (!rights.isEmpty())
        record.insert(rights, QStringLiteral("true"));
    chat.setChatControl(record);
    chat.textEdited(text);
    if (listOpen)
        chat.userListOpened();
    QCOMPARE(chat.sendEnabled(), enabled);
    // Pressed even when the button is disabled: the component itself has to refuse, not just the
    // button.
    chat.sendPressed();
    QCOMPARE(sends.count(), enabled ? 1 : 0);
    // Closing the list must enable the button again, so a row with the list open has to allow a
    // send in all other respects.
    if (listOpen) {
        chat.userListClosed();
        QVERIFY(chat.sendEnabled());
    }
}

// Own lines stand on the other side; a line shown as it arrives carries the local time it
// came, a line of the history none, since the history does not say when it was written. Links
// leave their colour to the drawing.
void tst_ChatComponent::linesTellTheirTimeAndSide()
{
    ChatComponent chat;
    // The two times enclose the arrival of both lines, so the test needs no fixed clock. The
    // history comes after them, as its line has no arrival time to check.
    const QDateTime before = QDateTime::currentDateTime();
    chat.addNewMessage(delivered("x", "Everyone", "X", "see https://example.org/a"));
    chat.addOwnLine("Me", "mine", "Everyone", 0);
    const QDateTime after = QDateTime::currentDateTime();
    chat.populateAllMessages(history({{"Everyone", "Y", "older"}}));
    ChatLines *lines = chat.chatContainer();
    auto role = [&](int row, ChatLines::Role r) { return lines->data(lines->index(row), r); };
    // Rows are looked up by their text, so that the checks do not depend on where the history's
    // line is placed.
    int older = -1;
    for (int row = 0; row < lines->rowCount(); ++row) {
        if (role(row, ChatLines::TextRole).toString() == QLatin1String("older"))
            older = row;
    }
    QVERIFY(older >= 0);
    QCOMPARE(role(older, ChatLines::TimeRole).toString(), QString());
    QVERIFY(!role(older, ChatLines::ArrivedRole).toDateTime().isValid());
    for (const QString &text :
         {QStringLiteral("see https://example.org/a"), QStringLiteral("mine")}) {
        int row = -1;
        for (int r = 0; r < lines->rowCount(); ++r) {
            if (role(r, ChatLines::TextRole).toString() == text)
                row = r;
        }
        QVERIFY2(row >= 0, qPrintable(text));
        const QDateTime arrived = role(row, ChatLines::ArrivedRole).toDateTime();
        QVERIFY(arrived >= before && arrived <= after);
        // The shown time must come from the stored arrival, written by the same timeText().
        QCOMPARE(role(row, ChatLines::TimeRole).toString(), ChatLines::timeText(arrived.time()));
        QCOMPARE(role(row, ChatLines::OwnRole).toBool(), text == QLatin1String("mine"));
    }
    // Hours and minutes; seconds say nothing in a chat.
    QVERIFY(ChatLines::timeText(QTime(9, 5, 42)).contains(QLatin1String("05")));
    // Only parts of 09:05:42 are looked for, which leaves the form of the hour open.
    QVERIFY(!ChatLines::timeText(QTime(9, 5, 42)).contains(QLatin1String("42")));
    const QString bubble = role(0, ChatLines::BubbleRole).toString();
    QVERIFY2(bubble.contains(QLatin1String("href ='event:https://example.org/a'")),
             qPrintable(bubble));
    // ChatText::parseMessage() wraps links in a font tag with a fixed colour; the text for the
    // bubble must come without it, or that colour would win over the drawing's own.
    QVERIFY2(!bubble.contains(QLatin1String("<font")), qPrintable(bubble));
    // The sender's bare name, where NameRole gives "X: " with the colon.
    QCOMPARE(role(0, ChatLines::SenderRole).toString(), QStringLiteral("X"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc file has
// to be included after it.
QTEST_MAIN(tst_ChatComponent)
#include "tst_ChatComponent.moc"
