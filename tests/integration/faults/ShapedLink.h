#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <sys/types.h>

// Links as phones have them, between network namespaces of the test's own.
//
// The test process's namespace (NetworkNamespace::enter()) is the network: a bridge with the
// service's address. Each participant that needs a shaped link gets a namespace of its own,
// joined to the network by a veth pair whose far end sits on a bridge of its own with a tap
// device; vde_switch on that tap and wirefilter between it and a second tap on the network's
// bridge delay both directions (this kernel has no netem), and nftables rules in the
// participant's namespace limit the rates and lose packets.
//
// Every address is a loopback one (127.20.0.0/16): the service and the client take only
// loopback addresses, and with route_localnet the namespaces route them between each other. No
// address leaves the test's namespaces.
struct LinkProfile
{
    QString name;
    // Round trip added by the link, and its spread (each direction gets half).
    int roundTripMs = 0;
    int jitterMs = 0;
    // Kilobits per second; 0 is not limited.
    int upKbit = 0;
    int downKbit = 0;
    // Packets lost in each direction, in percent.
    int lossPercent = 0;
    // A fall of the uplink to this rate for fallHoldMs, then back (0: none).
    int fallenUpKbit = 0;
    int fallHoldMs = 0;
};

// The profiles, one table: "wifi", "3g", "edge", "congested".
const QList<LinkProfile> &linkProfiles();
LinkProfile linkProfile(const QString &name);

class ShapedHost
{
public:
    ~ShapedHost();
    ShapedHost(const ShapedHost &) = delete;
    ShapedHost &operator=(const ShapedHost &) = delete;

    // The network in the process's namespace (after NetworkNamespace::enter()); empty when it
    // stands, else why not. Needs vde_switch, wirefilter, ip and nft.
    static QString prepareNetwork();
    // Where the service listens, reachable from every host.
    static QString serviceAddress();

    // A new participant's namespace behind a link of that profile; null with the reason.
    static std::unique_ptr<ShapedHost> add(const LinkProfile &profile, QString *error);

    QString address() const { return ownAddress; }
    const LinkProfile &profile() const { return shape; }

    // Rates and loss as the profile has them, with the uplink or the downlink at that rate
    // instead (0: the profile's own).
    bool setUplink(int kbit, QString *error);
    bool setDownlink(int kbit, QString *error);
    // Nothing passes either way while on.
    bool stall(bool on, QString *error);
    // The processes that run in this host's namespace (its client), but the one that holds it.
    QList<pid_t> processes() const;

    // Runs `work` with the calling thread in this host's namespace: processes it starts are in
    // it for good.
    template<typename Work>
    auto inside(Work &&work)
    {
        Entered entered(namespaceFd);
        return work();
    }

private:
    class Entered
    {
    public:
        explicit Entered(int fd);
        ~Entered();

    private:
        int back = -1;
    };

    ShapedHost() = default;
    bool applyRules(QString *error);
    bool runInside(const QString &script, QString *error);

    LinkProfile shape;
    int index = 0;
    QString ownAddress;
    QString folder;
    pid_t holder = -1;
    int namespaceFd = -1;
    int upKbit = 0;
    int downKbit = 0;
    bool stalled = false;
};
