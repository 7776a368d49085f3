// The network path from rtnetlink messages: what makes it satisfied, how changes move it, and
// malformed messages skipped without losing the good ones around them.

#include "platform/net/NetlinkPathMonitor.h"
#include "platform/net/NetlinkRouteState.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <system_error>
#include <vector>

using namespace platform::net;

namespace {

// Builds datagrams of rtnetlink messages, as the kernel lays them out.
class Datagram {
public:
    // Appends one message. The header is padded to its aligned size first, so the attributes start
    // where a reader using the rtnetlink macros looks for them. For a header alone the attribute
    // list stays empty. raw() then adds the netlink header.
    template <class Header>
    Datagram& message(std::uint16_t type, const Header& header, std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> attributes = {}) {
        std::vector<std::byte> body(NLMSG_ALIGN(sizeof(Header)));
        std::memcpy(body.data(), &header, sizeof(Header));
        for (auto& [kind, value] : attributes) {
            rtattr attribute{static_cast<unsigned short>(RTA_LENGTH(value.size())), kind};
            std::size_t at = body.size();
            // The attribute's own length leaves out its padding, while the space it takes includes
            // it. "lo" with its terminator is 3 bytes, so the length says 7 and the body grows by
            // 8; resize fills the spare byte with zero.
            body.resize(at + RTA_SPACE(value.size()));
            std::memcpy(body.data() + at, &attribute, sizeof(attribute));
            std::memcpy(body.data() + at + RTA_LENGTH(0), value.data(), value.size());
        }
        return raw(type, body);
    }
    // Adds a netlink header and the body as given. A passed length changes what the header claims,
    // not how many bytes are laid down, which is how a test makes a message that lies about its
    // size.
    Datagram& raw(std::uint16_t type, const std::vector<std::byte>& body, std::optional<std::uint32_t> length = {}) {
        nlmsghdr header{};
        header.nlmsg_len = length.value_or(static_cast<std::uint32_t>(NLMSG_LENGTH(body.size())));
        header.nlmsg_type = type;
        std::size_t at = bytes_.size();
        // Padding to the aligned size keeps the next header on a 4-byte boundary: a 3-byte body
        // claims 19 bytes and takes 20.
        bytes_.resize(at + NLMSG_ALIGN(NLMSG_LENGTH(body.size())));
        std::memcpy(bytes_.data() + at, &header, sizeof(header));
        std::memcpy(bytes_.data() + at + NLMSG_HDRLEN, body.data(), body.size());
        return *this;
    }
    // The span points into bytes_, so it holds until the next message is added or the Datagram
    // goes. A temporary Datagram lives to the end of the full expression, long enough for the
    // apply() call it is passed to.
    std::span<const std::byte> bytes() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// The terminating zero is part of the value, so "eth0" gives five bytes.
std::vector<std::byte> text(const char* s) {
    std::vector<std::byte> out(std::strlen(s) + 1);
    std::memcpy(out.data(), s, out.size());
    return out;
}
// Copies the object's bytes in host order, which is what an interface index needs. T must be
// trivially copyable.
template <class T>
std::vector<std::byte> value(T v) {
    std::vector<std::byte> out(sizeof(T));
    std::memcpy(out.data(), &v, sizeof(T));
    return out;
}
// The four bytes come out in network order, as address attributes carry them.
std::vector<std::byte> ipv4(const char* address) {
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    return value(a);
}

ifinfomsg link(int index, unsigned flags) {
    ifinfomsg info{};
    info.ifi_index = index;
    info.ifi_flags = flags;
    return info;
}
ifaddrmsg address(int index) {
    ifaddrmsg info{};
    info.ifa_family = AF_INET;
    info.ifa_prefixlen = 24;
    info.ifa_index = static_cast<unsigned>(index);
    return info;
}
// A destination length of 0 matches every address and so makes a default route; 24 describes a
// single subnet.
rtmsg route(unsigned char dstLength = 0) {
    rtmsg info{};
    info.rtm_family = AF_INET;
    info.rtm_dst_len = dstLength;
    info.rtm_table = RT_TABLE_MAIN;
    info.rtm_type = RTN_UNICAST;
    return info;
}

// IFF_UP says the interface is switched on, IFF_RUNNING that it is operational. A pulled cable
// clears the second and leaves the first.
constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;

// A machine with the loopback and one wired interface, both up with addresses.
Datagram machine(bool defaultRoute = true) {
    // The index ties the messages together: 1 is the loopback and 2 is eth0 in the links, the
    // addresses and the routes' RTA_OIF.
    Datagram d;
    d.message(RTM_NEWLINK, link(1, upRunning | IFF_LOOPBACK), {{IFLA_IFNAME, text("lo")}})
        .message(RTM_NEWLINK, link(2, upRunning), {{IFLA_IFNAME, text("eth0")}})
        .message(RTM_NEWADDR, address(1), {{IFA_LOCAL, ipv4("127.0.0.1")}})
        .message(RTM_NEWADDR, address(2), {{IFA_LOCAL, ipv4("192.168.1.20")}})
        .message(RTM_NEWROUTE, route(24), {{RTA_OIF, value(2)}});
    if (defaultRoute) d.message(RTM_NEWROUTE, route(), {{RTA_OIF, value(2)}, {RTA_GATEWAY, ipv4("192.168.1.1")}});
    return d;
}

}  // namespace

TEST(NetlinkRouteState, SatisfiedNeedsAnUpInterfaceWithAnAddressAndADefaultRoute) {
    NetlinkRouteState state;
    EXPECT_EQ(state.apply(machine().bytes()), 0u);
    EXPECT_EQ(state.path(), (NetworkPath{PathStatus::satisfied, {"eth0"}}));

    NetlinkRouteState noDefault;
    // eth0 is up and has an address here, and its /24 route is present, but a subnet route does
    // not count as a default one.
    noDefault.apply(machine(false).bytes());
    EXPECT_EQ(noDefault.path().status, PathStatus::unsatisfied);

    NetlinkRouteState loopbackOnly;
    // The loopback has the flags, an address and even a default route, and still the path equals a
    // default-constructed one.
    loopbackOnly.apply(Datagram()
                           .message(RTM_NEWLINK, link(1, upRunning | IFF_LOOPBACK), {{IFLA_IFNAME, text("lo")}})
                           .message(RTM_NEWADDR, address(1), {{IFA_LOCAL, ipv4("127.0.0.1")}})
                           .message(RTM_NEWROUTE, route(), {{RTA_OIF, value(1)}})
                           .bytes());
    EXPECT_EQ(loopbackOnly.path(), NetworkPath{});
}

// Events after the dump move the path: the cable pulled (link down), the address gone, the
// default route removed, and each coming back.
TEST(NetlinkRouteState, EventsMoveThePath) {
    NetlinkRouteState state;
    state.apply(machine().bytes());

    state.apply(Datagram().message(RTM_NEWLINK, link(2, IFF_UP), {{IFLA_IFNAME, text("eth0")}}).bytes());
    EXPECT_FALSE(state.path().isSatisfied());
    // The link message alone restores the path, so the address and default route learned earlier
    // must outlive the link going down.
    state.apply(Datagram().message(RTM_NEWLINK, link(2, upRunning), {{IFLA_IFNAME, text("eth0")}}).bytes());
    EXPECT_TRUE(state.path().isSatisfied());

    state.apply(Datagram().message(RTM_DELADDR, address(2), {{IFA_LOCAL, ipv4("192.168.1.20")}}).bytes());
    EXPECT_FALSE(state.path().isSatisfied());
    state.apply(Datagram().message(RTM_NEWADDR, address(2), {{IFA_LOCAL, ipv4("192.168.1.20")}}).bytes());
    EXPECT_TRUE(state.path().isSatisfied());

    // The removal names the same interface and gateway as the route machine() added. The /24 route
    // stays behind and is not enough.
    state.apply(Datagram().message(RTM_DELROUTE, route(), {{RTA_OIF, value(2)}, {RTA_GATEWAY, ipv4("192.168.1.1")}}).bytes());
    EXPECT_FALSE(state.path().isSatisfied());
}

// A message too short for its kind, or with an attribute running past its end, is skipped and
// the messages after it still count; a length running past the datagram ends it.
TEST(NetlinkRouteState, MalformedMessagesAreSkipped) {
    NetlinkRouteState state;
    // Starts without a default route, so the path can become satisfied only through the good
    // message placed after the two bad ones.
    Datagram d = machine(false);
    d.raw(RTM_NEWROUTE, std::vector<std::byte>(3));  // shorter than an rtmsg
    // Room for an rtmsg and one bare attribute header, so the message itself is long enough and
    // the fault lies in the attribute's length.
    std::vector<std::byte> badAttribute(NLMSG_ALIGN(sizeof(rtmsg)) + sizeof(rtattr));
    rtmsg header = route();
    std::memcpy(badAttribute.data(), &header, sizeof(header));
    rtattr attribute{200, RTA_OIF};  // says 200 bytes, has none
    std::memcpy(badAttribute.data() + NLMSG_ALIGN(sizeof(rtmsg)), &attribute, sizeof(attribute));
    d.raw(RTM_NEWROUTE, badAttribute);
    d.message(RTM_NEWROUTE, route(), {{RTA_OIF, value(2)}});
    // apply() returns how many messages it skipped.
    EXPECT_EQ(state.apply(d.bytes()), 2u);
    EXPECT_TRUE(state.path().isSatisfied());

    NetlinkRouteState cut;
    Datagram overlong = machine(false);
    // The header claims 4096 bytes where 24 are present. No next message can be found from such a
    // length, so it counts as one skipped and reading stops.
    overlong.raw(RTM_NEWROUTE, std::vector<std::byte>(8), 4096);
    EXPECT_EQ(cut.apply(overlong.bytes()), 1u);
    EXPECT_FALSE(cut.path().isSatisfied());
    EXPECT_EQ(cut.apply(std::span<const std::byte>()), 0u);
}

// The machine's own routing socket opens and answers with a path at once.
TEST(NetlinkPathMonitor, OpensOnThisMachine) {
    platform::runtime::MainLoop loop{std::make_shared<platform::runtime::SystemClock>()};
    std::shared_ptr<NetlinkPathMonitor> monitor;
    // Some environments refuse a routing socket; the test is then skipped, not failed.
    try {
        monitor = NetlinkPathMonitor::open(loop);
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "no routing socket here: " << e.what();
    }
    NetworkPath path = monitor->currentPath();
    // The two sides differ only for a satisfied path with no interfaces, so this holds whether or
    // not the machine is online.
    EXPECT_EQ(path.isSatisfied(), !path.interfaces.empty() && path.isSatisfied());
    monitor->start([](const NetworkPath&) {});
    monitor->cancel();
}
