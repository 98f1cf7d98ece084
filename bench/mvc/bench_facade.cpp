// Cost of one notification through the facade: a fresh command and three interested mediators,
// the shape of the busiest reports of a meeting.
#include "mvc/Facade.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

long long handled = 0;

class CountingCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override { handled += n.getName().size(); }
};

class CountingMediator : public mvc::Mediator
{
public:
    CountingMediator(std::string name, std::vector<std::string> interests)
        : mvc::Mediator(std::move(name)), interests(std::move(interests))
    {}
    std::vector<std::string> listNotificationInterests() const override { return interests; }
    void handleNotification(const mvc::Notification &) override { ++handled; }

private:
    std::vector<std::string> interests;
};

void notificationWithCommandAndThreeMediators(benchmark::State &state)
{
    mvc::Facade facade;
    facade.registerCommand<CountingCommand>("newMessage");
    // Thirty names as the meeting mediator lists them, so lookups run in a realistic map.
    std::vector<std::string> interests;
    for (int i = 0; i < 30; ++i)
        interests.push_back("report" + std::to_string(i));
    interests.push_back("newMessage");
    for (const char *name : {"a", "b", "c"})
        facade.registerMediator(std::make_shared<CountingMediator>(name, interests));
    const std::string name = "newMessage";
    for (auto _ : state) {
        facade.sendNotification(name, 42);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(notificationWithCommandAndThreeMediators);

} // namespace

BENCHMARK_MAIN();
