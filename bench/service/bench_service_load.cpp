// meeting-service at the size of a large meeting, on loopback: a crowd of the engine's own RTMP
// peers in one meeting (a stable core that stays and a part that keeps leaving and coming
// back), chat messages and shared-object changes at a steady rate, and three real
// conference-headless clients in the same meeting. The run is bounded in time and stops by
// itself. Prints, and asserts nothing:
// - the service's CPU share and resident memory, once per report interval;
// - the time from a joiner's connect to its full attendee list (p50, p99);
// - chat messages sent and delivered to the stable core (every message exactly once);
// - shared-object change to the last subscriber of the stable core (p50, p99);
// - each headless client's answer time to "state" (its event-loop latency seen from outside,
//   p50, p99) and its resident memory at the start and at the end.
//
//   bench_service_load [--seconds=600] [--attendees=500] [--churn=50] [--chat=200] [--so=100]
//                      [--headless=3]

#include "MeetingServiceProcess.h"
#include "PeerGroup.h"
#include "ProcessCpu.h"

#include <BuildSettings.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = RtmpPeer::Clock;
using Value = rtmp::amf::Value;
using namespace std::chrono_literals;

// The run's size and rates, used unless the command line overrides them. chat and so are events
// per second. attendees counts the host but not the headless clients, which come on top.
struct Options
{
    int seconds = 600;
    int attendees = 500;
    int churn = 50; // joins and as many leaves per second
    int chat = 200;
    int so = 100;
    int headless = 3;
};

const QString hostUser = QStringLiteral("loadhost");
const QString guestCode = QStringLiteral("7314159");

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Nearest-rank percentile on a sorted copy, with p from 0 to 1. The rank is rounded, not
// interpolated: four values at p 0.5 give 0.5 * 3 + 0.5 = 2, so the third smallest. At p 1.0 the
// sum truncates to the last index, which gives the maximum. An empty sample gives 0, so a report
// can be printed without a special case.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Sends a form-encoded POST and blocks in a local event loop until the reply has finished, so it
// needs the QCoreApplication made in main. A failed request ends the loop too; the caller has to
// judge success from the returned text.
QString post(const QUrl &url, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    auto *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const auto text = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return text;
}

// Returns 0 when the process cannot be read, for instance because it has ended, so a 0 in the
// output means "no figure".
long residentKiB(qint64 pid)
{
    const auto cpu = ProcessCpu::read(pid_t(pid));
    return cpu ? cpu->residentKiB : 0;
}

// One conference-headless process signed in as a guest; "state" is asked for every 100 ms and
// the time to its answer taken, as the client's event loop sees its input.
struct Headless
{
    std::unique_ptr<QProcess> process;
    // Holds output that has no newline yet; a pipe may deliver half a line, and the rest is
    // appended on the next read.
    QByteArray pending;
    bool joined = false;
    bool asked = false;
    Clock::time_point askedAt;
    Clock::time_point nextAsk;
    std::vector<double> latencies;
    long startKiB = 0;
    long endKiB = 0;

    // Takes the complete lines from the client's output. The first attendee list marks the client
    // as joined and fixes its starting memory; a "state" event closes the open question. The time
    // is taken when the line is read here, so it includes any delay until the main loop's next
    // pass.
    void readLines()
    {
        pending += process->readAllStandardOutput();
        for (;;) {
            const auto end = pending.indexOf('\n');
            if (end < 0) {
                return;
            }
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!joined && line.contains("populateAttendeesList")) {
                joined = true;
                startKiB = residentKiB(process->processId());
            }
            // The asked check drops state lines that nobody is waiting for, which would otherwise
            // be timed against an old askedAt.
            if (asked && line.contains("\"event\":\"state\"")) {
                asked = false;
                latencies.push_back(ms(Clock::now() - askedAt));
            }
        }
    }

    // Keeps at most one question open, so each answer belongs to the latest askedAt. A client that
    // takes 300 ms is asked again only after it has answered, not three times meanwhile. The
    // default nextAsk lets the first question go out as soon as the client has joined.
    void maybeAsk(Clock::time_point now)
    {
        if (!joined || asked || now < nextAsk) {
            return;
        }
        asked = true;
        askedAt = now;
        nextAsk = now + 100ms;
        process->write("state\n");
    }
};

// Drives the whole load from one thread. run() sets up the meeting and then alternates between
// polling the peers and sending what is due; onEvent is called back from that polling and only
// records arrivals. Each chat message or change carries its index in its text, which is how an
// arrival finds its slot in the tables that run() evaluates at the end.
class LoadRun
{
public:
    LoadRun(MeetingServiceProcess &service, const Options &options)
        : service(service), options(options), random(20240611)
    {}

    bool run();

private:
    // What the bench knows about one peer. Stable members are never picked to leave, and only they
    // subscribe to the layout object and have their chat counted.
    struct Member
    {
        RtmpPeer *peer = nullptr;
        bool stable = false;
        bool listed = false;
        bool subscribed = false;
        Clock::time_point joinStarted;
        std::vector<uint8_t> chatSeen; // per chat message: how often it arrived
    };

    RtmpPeer &join(bool stable, bool host);
    void onEvent(Member &member, rtmp::SessionEvent &event, Clock::time_point when);
    void leaveOne();
    void sendChat();
    void changeSharedObject();
    void report(Clock::time_point now, bool last);

    MeetingServiceProcess &service;
    const Options options;
    // The fixed seed repeats the same number sequence in every run. Which peer a number picks
    // still depends on the order of members, which is sorted by pointer.
    std::mt19937 random;
    std::string conferenceId;
    std::string guestUserId;
    std::string hostUserId;
    std::string layoutName;
    PeerGroup group;
    // The peers are owned by group, so an entry must go whenever its peer does. Each Member sits
    // behind a unique_ptr because the peer's event callback holds its plain address.
    std::map<RtmpPeer *, std::unique_ptr<Member>> members;
    // Stays valid for the whole run because the host is a stable member and leaveOne() passes
    // those over.
    RtmpPeer *host = nullptr;
    int nextName = 0;

    std::vector<double> joinTimes;
    uint32_t chatSent = 0;
    // Three parallel tables with one entry per shared-object change: when it was requested, how
    // often it arrived at stable members, and when it arrived last.
    std::vector<Clock::time_point> changeSentAt;
    std::vector<int> changeArrivals;
    std::vector<Clock::time_point> changeLastAt;
    size_t stableCount = 0;
    uint64_t joins = 0;
    uint64_t leaves = 0;

    Clock::time_point started;
    Clock::time_point lastReport;
    double lastCpu = 0;
};

// Adds a peer to the group, registers its Member and starts its connect. The connect finishes
// later, while the group is being polled, so on return the peer is not yet in the meeting.
RtmpPeer &LoadRun::join(bool stable, bool asHost)
{
    auto &peer = group.add(std::make_unique<RtmpPeer>("attendee " + std::to_string(nextName)));
    auto member = std::make_unique<Member>();
    member->peer = &peer;
    member->stable = stable;
    // Taken before start(), so the join time covers the connection setup as well as the wait for
    // the list.
    member->joinStarted = Clock::now();
    auto *raw = member.get();
    members[&peer] = std::move(member);
    // Set before start() so that no event of this peer is missed. The captured Member must live as
    // long as the peer can still deliver events.
    peer.onEvent = [this, raw](RtmpPeer &, rtmp::SessionEvent &event, Clock::time_point when) {
        onEvent(*raw, event, when);
    };
    const std::string name = (asHost ? "Host " : "Guest ") + std::to_string(nextName++);
    peer.start(service.rtmpPort, "conference",
               {Value(name), Value(conferenceId), Value(asHost ? "true" : "false"),
                Value(asHost ? hostUserId : guestUserId), Value(conferenceId)});
    ++joins;
    return peer;
}

// Handles three kinds of event: connected, which triggers the first requests; a call from the
// service, which brings lists and chat; and a shared-object message. Others are ignored.
void LoadRun::onEvent(Member &member, rtmp::SessionEvent &event, Clock::time_point when)
{
    auto &peer = *member.peer;
    if (std::holds_alternative<rtmp::Connected>(event)) {
        // What the client does once connected: the attendee list, the chat, the objects.
        peer.session.send("sendListOfAttendees", {Value::object({})});
        // Only the stable core subscribes, which sets the fan-out: with the defaults, 100 members
        // subscribe and each change goes out to about that many peers.
        if (member.stable) {
            peer.session.useSharedObject(layoutName, true);
        }
        peer.flush();
        return;
    }
    if (auto *call = std::get_if<rtmp::PeerCall>(&event)) {
        // Only the first list ends the join time; later ones for the same member are not timed.
        if (call->method == "parseListOfAllUsers" && !member.listed) {
            member.listed = true;
            joinTimes.push_back(ms(when - member.joinStarted));
        } else if (call->method == "newMessage" && member.stable && !call->arguments.empty()) {
            const auto text = call->arguments[0].get("chatMessage").toText();
            // Only texts in the bench's own form count: "c17" is message 17. The bounds check
            // below keeps an unexpected number from writing outside the table.
            if (text.size() > 1 && text[0] == 'c') {
                const auto index = size_t(std::strtoul(text.c_str() + 1, nullptr, 10));
                if (index < member.chatSeen.size()) {
                    ++member.chatSeen[index];
                }
            }
        }
        return;
    }
    if (auto *so = std::get_if<rtmp::SharedObjectReceived>(&event)) {
        if (so->message.name != layoutName || !member.stable) {
            return;
        }
        for (const auto &e : so->message.events) {
            // The service's confirmation makes this member one of the subscribers that each change
            // is later expected to reach.
            if (e.type == rtmp::SharedObjectEventType::UseSuccess) {
                member.subscribed = true;
            } else if (e.type == rtmp::SharedObjectEventType::Change && e.key == "bigBoxVisible" &&
                       e.value.isString()) {
                const auto &text = e.value.asString();
                // The same scheme as for chat, with another letter: "s42" is change 42.
                if (text.size() > 1 && text[0] == 's') {
                    const auto index = size_t(std::strtoul(text.c_str() + 1, nullptr, 10));
                    if (index < changeArrivals.size()) {
                        ++changeArrivals[index];
                        // Keeps the latest arrival over all members, so that once everyone has the
                        // change this is the time the last one got it.
                        changeLastAt[index] = std::max(changeLastAt[index], when);
                    }
                }
            }
        }
    }
}

// Removes one random member outside the stable core, or does nothing if there is none. It is
// called between polls, not from onEvent, since it destroys a peer and changes the list the group
// works on.
void LoadRun::leaveOne()
{
    std::vector<RtmpPeer *> movable;
    for (const auto &[peer, member] : members) {
        // Also one still joining: a crowd that falls behind must not grow without bound.
        if (!member->stable) {
            movable.push_back(peer);
        }
    }
    if (movable.empty()) {
        return;
    }
    auto *peer = movable[random() % movable.size()];
    // The order matters: the connection is shut down first, then the Member goes, then the peer.
    // Nothing polls in between, so the callback cannot run with a pointer to the erased Member.
    peer->shutDown();
    members.erase(peer);
    std::erase_if(group.peers,
                  [peer](const std::unique_ptr<RtmpPeer> &p) { return p.get() == peer; });
    ++leaves;
}

void LoadRun::sendChat()
{
    std::vector<RtmpPeer *> senders;
    for (const auto &[peer, member] : members) {
        // A sender must have its attendee list already, so that it is fully in the meeting when it
        // speaks.
        if (member->stable && member->listed) {
            senders.push_back(peer);
        }
    }
    if (senders.empty()) {
        return;
    }
    auto *sender = senders[random() % senders.size()];
    const auto index = chatSent++;
    // Every stable member gets a slot for the new index before the message leaves; onEvent drops
    // arrivals whose index has no slot, and they would then look missing.
    for (auto &[peer, member] : members) {
        if (member->stable) {
            member->chatSeen.resize(chatSent, 0);
        }
    }
    // The sender does not get its own message back; count it as arrived for it.
    members[sender]->chatSeen[index] = 1;
    sender->session.send(
        "changeChatSharedObject",
        {Value::object({{"to", ""}, {"newMessage", "c" + std::to_string(index)}})});
    sender->flush();
}

// Lets the host request the next change. All three tables grow together before the request goes
// out, so the index in the value is valid in each of them when the change arrives.
void LoadRun::changeSharedObject()
{
    const auto index = changeSentAt.size();
    changeSentAt.push_back(Clock::now());
    changeArrivals.push_back(0);
    changeLastAt.push_back({});
    host->session.requestChange(layoutName, "bigBoxVisible", Value("s" + std::to_string(index)));
    host->flush();
}

// Prints one line for the time since the previous report. The CPU share is processor seconds over
// wall seconds: 3 s used within 10 s is 30 %. The join count includes the initial crowd, and the
// attendee count leaves out the headless clients.
void LoadRun::report(Clock::time_point now, bool last)
{
    const auto cpu = ProcessCpu::read(pid_t(service.process.processId()));
    // Both reference values stay untouched when the read fails, so the next report simply spans
    // the longer time.
    if (!cpu) {
        return;
    }
    const double wall = std::chrono::duration<double>(now - lastReport).count();
    std::printf("  t=%5.0f s  service CPU %5.1f %%  RSS %6.1f MiB  attendees %zu  joins %llu  "
                "leaves %llu  chat sent %u\n",
                std::chrono::duration<double>(now - started).count(),
                wall > 0 ? 100 * (cpu->totalSeconds() - lastCpu) / wall : 0,
                double(cpu->residentKiB) / 1024, members.size(), (unsigned long long)joins,
                (unsigned long long)leaves, chatSent);
    std::fflush(stdout);
    lastCpu = cpu->totalSeconds();
    lastReport = now;
    (void)last;
}

// Runs the phases in order: create the meeting, sign in the host, fill the meeting, start the
// headless clients, apply the load, drain, evaluate. It returns false only when the setup fails;
// poor figures under load still give true.
bool LoadRun::run()
{
    const auto created = service.control(
        "POST", "/meetings",
        QJsonObject{{"title", "Load"},
                    {"host", QJsonObject{{"username", hostUser}, {"password", "Load-host-1"}}},
                    {"guest_code", guestCode}});
    if (created.value("httpStatus").toInt() != 200) {
        std::fprintf(stderr, "bench_service_load: cannot create the meeting\n");
        return false;
    }
    conferenceId = created.value("conference_id").toString().toStdString();
    hostUserId = std::to_string(created.value("host_user_id").toInteger());
    guestUserId = std::to_string(created.value("guest_user_id").toInteger());
    // Must be known before the first join, because onEvent subscribes with this name and filters
    // incoming messages by it.
    layoutName = "layoutSO-" + conferenceId;

    // The host signs in as the client does; the service takes its connect only then.
    const auto signIn =
        post(service.url("cp/users/checkMobile.php"),
             "action=verify_host&username=" + hostUser.toUtf8() + "&password=Load-host-1");
    if (!signIn.startsWith(QLatin1String("status=1"))) {
        std::fprintf(stderr, "bench_service_load: host sign-in: %s\n", qPrintable(signIn));
        return false;
    }
    host = &join(true, true);
    members[host]->stable = true;
    // A fifth of the crowd stays, host included: 500 attendees give 100, so the loop below makes
    // guests 1 to 99 stable and the other 400 movable. The minimum of 1 is the host alone.
    stableCount = size_t(std::max(1, options.attendees / 5));
    for (int i = 1; i < options.attendees; ++i) {
        join(size_t(i) < stableCount, false);
        if (i % 50 == 0) {
            // The condition is never true, so this just polls for 50 ms after every 50 joins,
            // letting connects progress instead of piling up all at once.
            group.runUntil([] { return false; }, 50ms);
        }
    }
    if (!group.runUntil(
            [&] {
                return std::all_of(members.begin(), members.end(),
                                   [](const auto &m) { return m.second->listed; });
            },
            120s)) {
        std::fprintf(stderr, "bench_service_load: not every attendee got its list (%s)\n",
                     group.firstFailure().c_str());
        return false;
    }
    std::printf("%d attendees in the meeting (%zu of them stay all along)\n", options.attendees,
                stableCount);
    // Drops the times of the initial fill, so the percentiles at the end describe only joins made
    // under load.
    joinTimes.clear();

    // The real clients.
    QTemporaryDir clientDir;
    const auto settingsFile = clientDir.filePath(QStringLiteral("client.ini"));
    {
        // The enclosing block closes the file, and so writes it out, before any client is started.
        QFile settings(settingsFile);
        settings.open(QIODevice::WriteOnly | QIODevice::Text);
        // Both places marked %1 are filled by the single arg() call, so the two base URLs point at
        // the service under test.
        settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n")
                           .arg(service.baseUrl())
                           .toUtf8());
    }
    std::vector<Headless> clients(size_t(options.headless));
    for (size_t i = 0; i < clients.size(); ++i) {
        auto &client = clients[i];
        client.process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CONFERENCE_SETTINGS"), settingsFile);
        // Lets the client run on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.process->setProcessEnvironment(environment);
        client.process->setProcessChannelMode(QProcess::SeparateChannels);
        client.process->setStandardErrorFile(QProcess::nullDevice());
        client.process->start(QString::fromUtf8(buildsettings::binaryDir) +
                                  QStringLiteral("/src/conference-headless"),
                              {QStringLiteral("-")});
        // QProcess buffers this until the process is up, so there is no need to wait for its
        // start. The first client gets "guest Real0 7314159".
        client.process->write(QStringLiteral("guest Real%1 %2\n").arg(i).arg(guestCode).toUtf8());
    }
    // The main loop polls the peers' sockets, not Qt's event loop, so processEvents() is needed
    // for the clients' pipes to move at all. Reading comes before asking, so an answer that has
    // just arrived frees the client for its next question.
    const auto pumpClients = [&](Clock::time_point now) {
        QCoreApplication::processEvents();
        for (auto &client : clients) {
            client.readLines();
            client.maybeAsk(now);
        }
    };
    const auto clientsIn = Clock::now() + 60s;
    while (Clock::now() < clientsIn && !std::all_of(clients.begin(), clients.end(),
                                                    [](const Headless &c) { return c.joined; })) {
        // The crowd is polled during this wait too, otherwise its peers would stop reading while
        // the clients join.
        group.pollOnce(5);
        pumpClients(Clock::now());
    }
    if (!std::all_of(clients.begin(), clients.end(), [](const Headless &c) { return c.joined; })) {
        std::fprintf(stderr, "bench_service_load: a headless client did not join\n");
        for (auto &client : clients) {
            client.process->kill();
            client.process->waitForFinished(5000);
        }
        return false;
    }

    std::printf("load for %d s: %d joins and %d leaves, %d chat messages and %d shared-object "
                "changes per second, %d headless clients\n",
                options.seconds, options.churn, options.churn, options.chat, options.so,
                options.headless);
    // The clock and the CPU reading start here together, so the first report leaves out what the
    // setup cost.
    started = lastReport = Clock::now();
    lastCpu =
        ProcessCpu::read(pid_t(service.process.processId())).value_or(ProcessCpu{}).totalSeconds();
    const auto end = started + std::chrono::seconds(options.seconds);
    // Turns a rate into the gap between events: 200 per second gives 5 ms. The lower bound of 1
    // rules out a division by zero.
    const auto interval = [](int perSecond) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(1, perSecond)));
    };
    auto nextJoin = started, nextLeave = started, nextChat = started, nextChange = started;
    auto nextReport = started + 10s;
    while (Clock::now() < end) {
        group.pollOnce(1);
        // Read once per pass, so each catch-up loop below has a fixed limit and must end, even if
        // sending takes long.
        auto now = Clock::now();
        // Due times advance by the fixed gap, not from now, so a late pass catches up and the
        // average rate holds: at 50 per second, a pass 60 ms late handles each step it missed.
        // Leaves go before joins, which keeps the crowd from swelling in between.
        for (; nextLeave <= now; nextLeave += interval(options.churn)) {
            leaveOne();
        }
        for (; nextJoin <= now; nextJoin += interval(options.churn)) {
            join(false, false);
        }
        for (; nextChat <= now; nextChat += interval(options.chat)) {
            sendChat();
        }
        for (; nextChange <= now; nextChange += interval(options.so)) {
            changeSharedObject();
        }
        pumpClients(now);
        if (now >= nextReport) {
            report(now, false);
            nextReport += 10s;
        }
    }
    // What is on its way arrives. The clients' answers are read on meanwhile: a "state" asked
    // just before would otherwise be timed across the whole wait.
    const auto drained = Clock::now() + 3s;
    while (Clock::now() < drained) {
        group.pollOnce(1);
        pumpClients(Clock::now());
    }
    report(Clock::now(), true);

    // Chat: every message to every stable attendee, exactly once.
    uint64_t expected = 0, once = 0, missing = 0, duplicated = 0;
    size_t stableLeft = 0;
    for (const auto &[peer, member] : members) {
        // The host is left out, so with the defaults 99 members are checked; 1000 messages would
        // then mean 99,000 expected deliveries.
        if (!member->stable || peer == host) {
            continue;
        }
        ++stableLeft;
        member->chatSeen.resize(chatSent, 0);
        for (const auto seen : member->chatSeen) {
            ++expected;
            // Each comparison adds 0 or 1, so every delivery falls into exactly one of the three
            // counters and they sum to expected.
            once += seen == 1;
            missing += seen == 0;
            duplicated += seen > 1;
        }
    }
    std::printf("chat: %u messages sent; to the %zu stable attendees %llu deliveries expected, "
                "%llu exactly once, %llu missing, %llu more than once\n",
                chatSent, stableLeft, (unsigned long long)expected, (unsigned long long)once,
                (unsigned long long)missing, (unsigned long long)duplicated);

    std::vector<double> changeTimes;
    size_t complete = 0;
    // The host is not counted as a subscriber here because it is the one requesting the changes.
    const auto subscribers = std::count_if(members.begin(), members.end(), [this](const auto &m) {
        return m.second->stable && m.second->subscribed && m.first != host;
    });
    for (size_t i = 0; i < changeSentAt.size(); ++i) {
        // Only changes that reached everyone enter the percentiles. One that fell short has no
        // true last arrival; it shows up as the gap between the two counts printed below.
        if (changeArrivals[i] >= subscribers) {
            ++complete;
            changeTimes.push_back(ms(changeLastAt[i] - changeSentAt[i]));
        }
    }
    std::printf("shared object: %zu changes, %zu reached all %lld stable subscribers; to the "
                "last one p50 %.1f ms, p99 %.1f ms\n",
                changeSentAt.size(), complete, (long long)subscribers, percentile(changeTimes, 0.5),
                percentile(changeTimes, 0.99));
    // Counts joins that got their list, which can be fewer than were started, since a member may
    // be picked to leave before its list arrives.
    std::printf("joins during the load: %zu; connect to full attendee list p50 %.1f ms, p99 "
                "%.1f ms\n",
                joinTimes.size(), percentile(joinTimes, 0.5), percentile(joinTimes, 0.99));
    for (size_t i = 0; i < clients.size(); ++i) {
        auto &client = clients[i];
        // Has to be read before "quit" is sent, while the process still exists.
        client.endKiB = residentKiB(client.process->processId());
        std::printf("headless client %zu: %zu state answers, p50 %.1f ms, p99 %.1f ms, max "
                    "%.1f ms; RSS %.1f MiB after joining, %.1f MiB at the end\n",
                    i, client.latencies.size(), percentile(client.latencies, 0.5),
                    percentile(client.latencies, 0.99), percentile(client.latencies, 1.0),
                    double(client.startKiB) / 1024, double(client.endKiB) / 1024);
        client.process->write("quit\n");
        client.process->closeWriteChannel();
    }
    // A separate loop, so that all clients have been told to quit before the first wait and can
    // shut down side by side. One that takes over 10 s is killed.
    for (auto &client : clients) {
        if (!client.process->waitForFinished(10000)) {
            client.process->kill();
            client.process->waitForFinished(5000);
        }
    }
    group.closeAll();
    return true;
}

// Returns true when the argument is the named option, even if its value is unusable. Zero,
// negative or non-numeric values leave the default in place, so "--headless=0" still runs three
// clients.
bool parseOption(const char *argument, const char *name, int &value)
{
    const size_t length = std::strlen(name);
    // The "=" must follow the name directly, so "--sound=5" is not taken for "--so". In "--so=200"
    // the name is 4 characters long and the number starts at index 5.
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') {
        return false;
    }
    const int parsed = std::atoi(argument + length + 1);
    if (parsed > 0) {
        value = parsed;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A value already set in the environment wins over the built-in one.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR")) {
        qputenv("CONFERENCE_BINARY_DIR", buildsettings::binaryDir);
    }
    QCoreApplication app(argc, argv);
    Options options;
    // Options of other benchmark programs (./run bench hands the same to all) are ignored.
    for (int i = 1; i < argc; ++i) {
        // The chain stops at the first option that matches; its result is dropped, so unknown
        // arguments pass silently.
        parseOption(argv[i], "--seconds", options.seconds) ||
            parseOption(argv[i], "--attendees", options.attendees) ||
            parseOption(argv[i], "--churn", options.churn) ||
            parseOption(argv[i], "--chat", options.chat) ||
            parseOption(argv[i], "--so", options.so) ||
            parseOption(argv[i], "--headless", options.headless);
    }
    // Declared before the service, so the directory is removed only after the service object is
    // gone.
    QTemporaryDir dataDir;
    MeetingServiceProcess service;
    if (!dataDir.isValid() || !service.start(dataDir.path())) {
        std::fprintf(stderr, "bench_service_load: %s\n", qPrintable(service.errorText));
        return 1;
    }
    std::printf("meeting-service pid %lld\n", service.process.processId());
    LoadRun run(service, options);
    const bool ok = run.run();
    // Reached after a failed run as well, so the service process is stopped in both cases before
    // the exit code is decided.
    service.stop();
    std::fflush(stdout);
    return ok ? 0 : 1;
}
