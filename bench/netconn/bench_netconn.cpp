// Cost of the media-server session's shared-object handlers as the meeting grows: one change
// notice of the cam/mic object re-announces every user (an icon report and a stream report per
// slot), and one of the streams object compares the whole list with the last one.

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingTimers.h"
#include "platform/rtmp/RecordingRtmpFactory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using rtmp::amf::Value;

namespace {

// A connected session of a fresh start-up, with the recording RTMP doubles.
struct Session
{
    Session()
    {
        PlatformServices::setTimers(std::make_shared<RecordingTimers>());
        UtilityClass *state = UtilityClass::getInstance();
        state->setIsHost(false);
        state->setUserName(QStringLiteral("Bench"));
        state->setLoginConfiguration(KeyValueRecord::parse(QStringLiteral("conference_id=12")));
        state->setMediaServerConfig(KeyValueRecord::parse(QStringLiteral("_ip=127.0.0.1&_port=1")));
        state->setStreamsArray({});
        ApplicationFacade &facade = ApplicationFacade::getInstance();
        facade.sendNotification(ApplicationFacade::START_UP, static_cast<QObject *>(nullptr));
        facade.sendNotification(ApplicationFacade::CONNECT_REMOTE_OBJECT);
        rtmp.lastConnection()->succeed(QStringLiteral("c0"));
        proxy = facade.retrieveProxy<NetConnectionProxy>(NetConnectionProxy::NAME);
    }
    ~Session()
    {
        ApplicationFacade::getInstance().removeProxy(NetConnectionProxy::NAME);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingRtmpFactory rtmp;
    NetConnectionProxy *proxy = nullptr;
};

Value cammicSlots(std::int64_t count)
{
    Value data = Value::object();
    auto &members = data.mutableObject().members;
    members.reserve(std::size_t(count));
    for (std::int64_t i = 1; i <= count; ++i)
        members.emplace_back("c" + std::to_string(i),
                             Value(i % 2 ? "microphone camera" : "null null"));
    return data;
}

Value streamSlots(std::int64_t count, std::int64_t offset)
{
    Value data = Value::object();
    auto &members = data.mutableObject().members;
    members.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        members.emplace_back("s" + std::to_string(i), Value("c" + std::to_string(i + offset)));
    return data;
}

// Every user already has a play stream: the steady state of a running meeting.
void BM_CammicSync(benchmark::State &state)
{
    Session session;
    const Value data = cammicSlots(state.range(0));
    session.proxy->onSyncronizationCammic(data);
    for (auto _ : state)
        session.proxy->onSyncronizationCammic(data);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CammicSync)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

// The first notice after joining, which also makes a play stream for every user.
void BM_CammicFirstSync(benchmark::State &state)
{
    const Value data = cammicSlots(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        session->proxy->onSyncronizationCammic(data);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CammicFirstSync)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

// Half of the streams leave and are replaced by new ones at every notice.
void BM_StreamsSync(benchmark::State &state)
{
    Session session;
    const std::int64_t n = state.range(0);
    const Value before = streamSlots(n, 0);
    const Value after = streamSlots(n, n / 2);
    session.proxy->onSyncronizationStreams(before);
    bool flip = false;
    for (auto _ : state) {
        session.proxy->onSyncronizationStreams(flip ? before : after);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_StreamsSync)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

// What a user sees of it: the same notice with the meeting screen shown and one row per user,
// until every changed row of the attendees pod is drawn again. One user switches the camera at
// each notice.
void BM_CammicRedrawOnScreen(benchmark::State &state)
{
    Session session;
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    const std::int64_t n = state.range(0);
    Value list = Value::object({{"TOTAL", Value(qint32(n))}});
    for (std::int64_t i = 1; i <= n; ++i) {
        const std::string index = std::to_string(i - 1);
        list.set("NAME-" + index, Value("Attendee " + std::to_string(i)));
        list.set("ID-" + index, Value("c" + std::to_string(i)));
        list.set("OPERATOR-" + index, Value(i == 1 ? "true" : "false"));
    }
    session.proxy->parseListOfAllUsers(list);
    Value data = cammicSlots(n);
    session.proxy->onSyncronizationCammic(data);
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    int redrawn = 0;
    QObject::connect(meeting->attendeesList(), &QAbstractItemModel::dataChanged,
                     meeting->attendeesList(), [&redrawn] { ++redrawn; });
    bool on = false;
    for (auto _ : state) {
        data.mutableObject().members[std::size_t(n / 2)].second =
            Value(on ? "microphone camera" : "null null");
        on = !on;
        session.proxy->onSyncronizationCammic(data);
    }
    if (redrawn < state.iterations())
        state.SkipWithError("a changed row was not drawn again");
    state.SetComplexityN(n);
    ScreenNavigator::instance()->clear();
}
BENCHMARK(BM_CammicRedrawOnScreen)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
