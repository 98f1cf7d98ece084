/*
 * Exercises the facade's rules for delivering notifications and for registering, replacing and
 * removing the objects that take part. Recording mediators, proxies and commands append short
 * entries to one shared journal, and most order checks compare it with an expected sequence.
 * Mediators carry their own callback, whereas commands are created by the facade and reach a
 * test's code through a global hook. init() resets these globals before each test, so no test
 * depends on another's leftovers.
 */
#include "mvc/Facade.h"

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Entries read "mediator:notification", "command:notification", "register:proxy" or
// "remove:proxy". It is global because the facade creates the commands itself, and they have no
// other way back to the test.
std::vector<std::string> journal;

// Writes its journal entry before running the optional callback, so anything the callback sends is
// listed after the notification that caused it.
class RecordingMediator : public mvc::Mediator
{
public:
    // In the initialiser list the bracketed names are the parameters, which hide the members of
    // the same name, so each member is moved from its argument.
    RecordingMediator(
        std::string name, std::vector<std::string> interests,
        std::function<void(RecordingMediator &, const mvc::Notification &)> onNote = {})
        : mvc::Mediator(std::move(name)), interests(std::move(interests)), onNote(std::move(onNote))
    {}
    std::vector<std::string> listNotificationInterests() const override { return interests; }
    void handleNotification(const mvc::Notification &n) override
    {
        journal.push_back(getMediatorName() + ":" + n.getName());
        // Calling an empty std::function would throw, and most tests pass no callback.
        if (onNote)
            onNote(*this, n);
    }

    std::vector<std::string> interests;
    std::function<void(RecordingMediator &, const mvc::Notification &)> onNote;
};

// Counts its living instances in an int owned by the test. The destructor writes to that int, so
// it must be declared before the facade that holds the proxy.
class CountingProxy : public mvc::Proxy
{
public:
    explicit CountingProxy(std::string name, int *alive = nullptr)
        : mvc::Proxy(std::move(name)), alive(alive)
    {
        if (alive)
            ++*alive;
    }
    ~CountingProxy() override
    {
        if (alive)
            --*alive;
    }
    // These entries show registration, not lifetime. A removed proxy may still exist, which only
    // the alive count reveals.
    void onRegister() override { journal.push_back("register:" + getProxyName()); }
    void onRemove() override { journal.push_back("remove:" + getProxyName()); }
    int *alive;
};

// A command that records its own identity, so that a fresh object per notification shows.
int commandsMade = 0;
// registerCommand takes just a type, so a test cannot hand a callback to the constructor and sets
// it here instead.
std::function<void(mvc::Command &, const mvc::Notification &)> commandAction;

class RecordingCommand : public mvc::Command
{
public:
    RecordingCommand() { ++commandsMade; }
    void execute(const mvc::Notification &n) override
    {
        journal.push_back("command:" + n.getName());
        if (commandAction)
            commandAction(*this, n);
    }
};

} // namespace

class tst_Facade : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and data row. Clearing commandAction matters
    // because a leftover lambda may refer to a facade that was local to a finished test.
    void init()
    {
        journal.clear();
        commandsMade = 0;
        commandAction = {};
    }

    // "b" is registered before "a" so that delivery sorted by name would fail, and "c" listens to
    // something else and must stay silent. Two sends give six entries and two command objects.
    void commandThenMediatorsInRegistrationOrder()
    {
        mvc::Facade f;
        f.registerCommand<RecordingCommand>("go");
        f.registerMediator(
            std::make_shared<RecordingMediator>("b", std::vector<std::string>{"go", "other"}));
        f.registerMediator(
            std::make_shared<RecordingMediator>("a", std::vector<std::string>{"go"}));
        f.registerMediator(std::make_shared<RecordingMediator>("c", std::vector<std::string>{"x"}));

        f.sendNotification("go");
        f.sendNotification("go");
        QCOMPARE(journal, (std::vector<std::string>{"command:go", "b:go", "a:go", "command:go",
                                                    "b:go", "a:go"}));
        QCOMPARE(commandsMade, 2);
    }

    void nestedSendsAreHandledInsideTheSendingCall()
    {
        mvc::Facade f;
        // The first mediator's handler sends two more; both complete before the second
        // mediator hears the outer one.
        f.registerMediator(std::make_shared<RecordingMediator>(
            "first", std::vector<std::string>{"outer", "inner1"},
            [](RecordingMediator &m, const mvc::Notification &n) {
                // This mediator also listens for "inner1", so without the check its handler would
                // keep sending "inner1" to itself.
                if (n.getName() == "outer") {
                    m.sendNotification("inner1");
                    journal.push_back("first:after-inner1");
                    m.sendNotification("inner2");
                    journal.push_back("first:after-inner2");
                }
            }));
        f.registerMediator(std::make_shared<RecordingMediator>(
            "second", std::vector<std::string>{"outer", "inner2"}));
        f.registerCommand<RecordingCommand>("inner1");
        commandAction = [](mvc::Command &c, const mvc::Notification &n) {
            if (n.getName() == "inner1")
                c.sendNotification("inner2");
        };

        f.sendNotification("outer");
        // "inner2" appears twice for "second": first from the command run by "inner1", before
        // "first" hears "inner1" itself, and then from the handler's own send. "second:outer"
        // comes last because the outer delivery waits for both.
        QCOMPARE(journal,
                 (std::vector<std::string>{"first:outer", "command:inner1", "second:inner2",
                                           "first:inner1", "first:after-inner1", "second:inner2",
                                           "first:after-inner2", "second:outer"}));
        QCOMPARE(f.deliveryDepth(), 0);
    }

    // The upper-case name is mapped to a command and the mixed-case one to a mediator, so both
    // lookups are tested for exact matching.
    void namesAreCaseSensitive_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("handled");
        QTest::newRow("exact") << "START_UP" << true;
        QTest::newRow("lower case") << "start_up" << false;
        QTest::newRow("mixed case") << "Start_Up" << false;
        QTest::newRow("trailing blank") << "START_UP " << false;
        QTest::newRow("exact report") << "loginResultComplete" << true;
        QTest::newRow("report other case") << "LoginResultComplete" << false;
    }
    void namesAreCaseSensitive()
    {
        QFETCH(QString, sent);
        QFETCH(bool, handled);
        mvc::Facade f;
        f.registerCommand<RecordingCommand>("START_UP");
        f.registerMediator(std::make_shared<RecordingMediator>(
            "m", std::vector<std::string>{"loginResultComplete"}));
        f.sendNotification(sent.toStdString());
        // Either recipient would write an entry, so a non-empty journal means the name was
        // matched.
        QCOMPARE(!journal.empty(), handled);
    }

    // Registering a second proxy under a name replaces the first, while a second mediator under a
    // name is ignored.
    void proxyReplacedMediatorKept()
    {
        int alive = 0; // outlives the facade, whose proxies count down on destruction
        mvc::Facade f;
        auto first = std::make_shared<CountingProxy>("p", &alive);
        CountingProxy *firstRaw = first.get();
        f.registerProxy(first);
        // Leaves the facade as the only owner; otherwise the old proxy would survive replacement
        // and alive would be 2 below.
        first.reset();
        QCOMPARE(f.retrieveProxy("p"), firstRaw);

        f.registerProxy(std::make_shared<CountingProxy>("p", &alive));
        // The new proxy is built while the old one still exists, so their addresses cannot
        // coincide. firstRaw is only compared, as its object is gone by now.
        QVERIFY(f.retrieveProxy("p") != firstRaw);
        QCOMPARE(alive, 1); // outside a delivery the old one goes at once
        QCOMPARE(journal, (std::vector<std::string>{"register:p", "remove:p", "register:p"}));
        QVERIFY(f.retrieveProxy<CountingProxy>("p"));
        QVERIFY(!f.retrieveProxy<CountingProxy>("P"));

        auto m1 = std::make_shared<RecordingMediator>("m", std::vector<std::string>{"n"});
        auto m2 = std::make_shared<RecordingMediator>("m", std::vector<std::string>{"n"});
        f.registerMediator(m1);
        f.registerMediator(m2);
        QCOMPARE(f.retrieveMediator("m"), m1.get());
        journal.clear();
        f.sendNotification("n");
        QCOMPARE(journal, (std::vector<std::string>{"m:n"}));
        QCOMPARE(m1->facade(), &f);
        // The rejected mediator was never attached, so it has no facade.
        QCOMPARE(m2->facade(), nullptr);
    }

    // A handler may replace a proxy that code further up the call stack is still using. The count
    // goes from 1 to 2 inside the handler and back to 1 once the send returns.
    void replacedProxyLivesUntilTheDeliveryEnds()
    {
        int alive = 0; // outlives the facade, whose proxies count down on destruction
        mvc::Facade f;
        f.registerProxy(std::make_shared<CountingProxy>("p", &alive));
        // Starts at a value no count can take, so a handler that never ran fails the check.
        int aliveDuringHandler = -1;
        f.registerMediator(std::make_shared<RecordingMediator>(
            "m", std::vector<std::string>{"replace"},
            [&](RecordingMediator &, const mvc::Notification &) {
                f.registerProxy(std::make_shared<CountingProxy>("p", &alive));
                aliveDuringHandler = alive;
            }));
        f.sendNotification("replace");
        QCOMPARE(aliveDuringHandler, 2);
        QCOMPARE(alive, 1);
    }

    void mediatorRemovedDuringDeliveryIsNotCalled()
    {
        mvc::Facade f;
        bool once = true;
        f.registerMediator(std::make_shared<RecordingMediator>(
            "remover", std::vector<std::string>{"n"},
            [&](RecordingMediator &, const mvc::Notification &) {
                // exchange returns the old value, so the body runs on the first send only. A
                // second run would remove the new "victim" before it could be heard.
                if (!std::exchange(once, false))
                    return;
                f.removeMediator("victim");
                // A new one under the same name registered meanwhile is not this delivery's.
                f.registerMediator(
                    std::make_shared<RecordingMediator>("victim", std::vector<std::string>{"n"}));
            }));
        f.registerMediator(
            std::make_shared<RecordingMediator>("victim", std::vector<std::string>{"n"}));
        f.sendNotification("n");
        // Neither victim hears this send: the old one was removed before its turn, and the new one
        // joined too late.
        QCOMPARE(journal, (std::vector<std::string>{"remover:n"}));
        journal.clear();
        f.sendNotification("n");
        QCOMPARE(journal, (std::vector<std::string>{"remover:n", "victim:n"}));
    }

    void unknownNameIsDroppedAndBodyArrives()
    {
        mvc::Facade f;
        f.sendNotification("nobody listens", 42);
        int seen = 0;
        std::string type;
        f.registerMediator(std::make_shared<RecordingMediator>(
            "m", std::vector<std::string>{"n"},
            [&](RecordingMediator &, const mvc::Notification &n) {
                // any_cast throws unless the body holds exactly an int, so the type is checked
                // along with the value.
                seen = std::any_cast<int>(n.getBody());
                type = n.getType();
            }));
        f.sendNotification("n", 7, "t");
        QCOMPARE(seen, 7);
        QCOMPARE(type, std::string("t"));
    }

    void unregisteredNotifierSendsThroughDefaultFacade()
    {
        RecordingMediator loose("loose", {"n"});
        loose.sendNotification("n"); // no facade at all: nothing happens
        {
            // The inner scope destroys the facade while it is still the default; the check after
            // it shows that the default pointer is then cleared and does not dangle.
            mvc::Facade f;
            mvc::Facade::setDefaultInstance(&f);
            f.registerMediator(
                std::make_shared<RecordingMediator>("m", std::vector<std::string>{"n"}));
            loose.sendNotification("n");
            QCOMPARE(journal, (std::vector<std::string>{"m:n"}));
        }
        QCOMPARE(mvc::Facade::defaultInstance(), nullptr);
        QCOMPARE(journal.size(), size_t(1)); // the unregistered one received nothing
    }

    // The command removes its own mapping while it is executing. The running object must finish
    // normally, and the second send finds no command, so only one is ever made.
    void commandMayRemapItsOwnName()
    {
        mvc::Facade f;
        f.registerCommand<RecordingCommand>("n");
        commandAction = [&](mvc::Command &, const mvc::Notification &) { f.removeCommand("n"); };
        f.sendNotification("n");
        f.sendNotification("n");
        QCOMPARE(commandsMade, 1);
        QVERIFY(!f.hasCommand("n"));
    }
};

// No application object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_Facade)
#include "tst_Facade.moc"
