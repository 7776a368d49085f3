/*
 * Turns rtnetlink datagrams into sets of links, addresses and default routes, and derives the
 * network path from them. apply walks the messages of a datagram and hands each payload to
 * applyMessage, which reads the fixed header, then the attributes, and adds or removes one entry.
 * path joins addresses to links by interface index on every call, so no derived result has to be
 * kept in step. Lengths are checked before the bytes they cover are read.
 */
#include "platform/net/NetlinkRouteState.h"

#include <cstring>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>

namespace platform::net {

namespace {

// Copies instead of casting, since the buffer promises no alignment for T. Bytes beyond sizeof(T)
// are ignored.
template <class T>
std::optional<T> readStruct(std::span<const std::byte> bytes) {
    if (bytes.size() < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Rounds up to the 4-byte boundary on which both messages and attributes start: 17 becomes 20, and
// 20 stays 20.
constexpr std::size_t align(std::size_t length) { return (length + 3u) & ~std::size_t{3}; }

// The attributes after a message's fixed header: type -> value bytes. False when one of them
// runs past the payload (the message is then malformed).
bool readAttributes(std::span<const std::byte> bytes, std::map<std::uint16_t, std::span<const std::byte>>& out) {
    std::size_t offset = 0;
    while (offset + sizeof(rtattr) <= bytes.size()) {
        auto attribute = readStruct<rtattr>(bytes.subspan(offset));
        // A length below the attribute header would make the subtraction below wrap around, and a
        // length of 0 would never advance.
        if (attribute->rta_len < sizeof(rtattr) || offset + attribute->rta_len > bytes.size()) return false;
        // The first attribute of a type wins, as emplace ignores repeats. The spans point into the
        // datagram and are good only while it is.
        out.emplace(attribute->rta_type, bytes.subspan(offset + sizeof(rtattr), attribute->rta_len - sizeof(rtattr)));
        // Padding may carry the offset past the end when the last attribute has none: 7 bytes of 7
        // give offset 8, and the loop condition stops there.
        offset += align(attribute->rta_len);
    }
    return true;
}

std::string bytesText(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::size_t NetlinkRouteState::apply(std::span<const std::byte> datagram) {
    std::size_t skippedHere = 0;
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= datagram.size()) {
        auto header = readStruct<nlmsghdr>(datagram.subspan(offset));
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size() - offset) {
            // Nothing after a bad length can be found again.
            ++skippedHere;
            break;
        }
        // A malformed payload costs only its own message, because the header's length still leads
        // to the next one.
        auto payload = datagram.subspan(offset + NLMSG_HDRLEN, header->nlmsg_len - NLMSG_HDRLEN);
        if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR ||
            header->nlmsg_type == NLMSG_NOOP) {
            // Ends of dumps and acknowledgements carry no state.
        } else if (!applyMessage(header->nlmsg_type, payload)) {
            ++skippedHere;
        }
        offset += align(header->nlmsg_len);
    }
    skipped_ += skippedHere;
    return skippedHere;
}

// Returns false only for malformed input, and before anything in the state has changed. Messages
// that are well formed but irrelevant return true, so they are not counted as skipped.
bool NetlinkRouteState::applyMessage(std::uint16_t type, std::span<const std::byte> payload) {
    std::map<std::uint16_t, std::span<const std::byte>> attributes;
    switch (type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        auto info = readStruct<ifinfomsg>(payload);
        if (!info || payload.size() < NLMSG_ALIGN(sizeof(ifinfomsg)) ||
            !readAttributes(payload.subspan(NLMSG_ALIGN(sizeof(ifinfomsg))), attributes))
            return false;
        if (type == RTM_DELLINK) {
            links_.erase(info->ifi_index);
            // Addresses are keyed by index, so a later link given the same index would otherwise
            // inherit them.
            std::erase_if(addresses_, [&](const AddressKey& k) { return std::get<0>(k) == info->ifi_index; });
            return true;
        }
        // The kernel sends RTM_NEWLINK for changes as well as for new links, so this creates or
        // updates. Without a name attribute the earlier name stays.
        Link& link = links_[info->ifi_index];
        // IFF_UP is the administrative setting and IFF_RUNNING the operational state; an enabled
        // port with its cable out has only the first.
        link.up = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
        link.loopback = info->ifi_flags & IFF_LOOPBACK;
        if (auto name = attributes.find(IFLA_IFNAME); name != attributes.end()) {
            std::string text = bytesText(name->second);
            // The name arrives with its terminating NUL, which would otherwise become part of the
            // string.
            text = text.substr(0, text.find('\0'));
            link.name = text;
        }
        return true;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        auto info = readStruct<ifaddrmsg>(payload);
        if (!info || payload.size() < NLMSG_ALIGN(sizeof(ifaddrmsg)) ||
            !readAttributes(payload.subspan(NLMSG_ALIGN(sizeof(ifaddrmsg))), attributes))
            return false;
        // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL our own, so the
        // local one is preferred.
        auto address = attributes.find(IFA_LOCAL);
        if (address == attributes.end()) address = attributes.find(IFA_ADDRESS);
        if (address == attributes.end()) return false;
        AddressKey key{static_cast<int>(info->ifa_index), info->ifa_family,
                       bytesText(address->second) + "/" + std::to_string(info->ifa_prefixlen)};
        if (type == RTM_NEWADDR) {
            addresses_.insert(key);
        } else {
            addresses_.erase(key);
        }
        return true;
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        auto info = readStruct<rtmsg>(payload);
        if (!info || payload.size() < NLMSG_ALIGN(sizeof(rtmsg)) ||
            !readAttributes(payload.subspan(NLMSG_ALIGN(sizeof(rtmsg))), attributes))
            return false;
        std::uint32_t table = info->rtm_table;
        // The header field has only 8 bits; a table number above 255 fits only in the attribute,
        // which therefore takes precedence.
        if (auto t = attributes.find(RTA_TABLE); t != attributes.end()) {
            auto value = readStruct<std::uint32_t>(t->second);
            if (!value) return false;
            table = *value;
        }
        // A destination length of 0 bits matches every address, which makes it a default route.
        if (info->rtm_dst_len != 0 || table != RT_TABLE_MAIN || info->rtm_type != RTN_UNICAST) return true;
        int oif = 0;
        if (auto o = attributes.find(RTA_OIF); o != attributes.end()) {
            auto value = readStruct<std::int32_t>(o->second);
            if (!value) return false;
            oif = *value;
        }
        std::string gateway;
        if (auto g = attributes.find(RTA_GATEWAY); g != attributes.end()) gateway = bytesText(g->second);
        RouteKey key{info->rtm_family, table, oif, gateway};
        if (type == RTM_NEWROUTE) {
            // A route seen both in a dump and as an event stays one entry, so one delete removes
            // it.
            defaultRoutes_.insert(key);
        } else {
            defaultRoutes_.erase(key);
        }
        return true;
    }
    default:
        return true;  // other kinds do not concern the path
    }
}

// links_ is ordered by index, which gives the names a stable order and keeps comparisons of two
// paths meaningful. With an address on eth0 but no default route, the result lists eth0 and is
// still unsatisfied.
NetworkPath NetlinkRouteState::path() const {
    NetworkPath path;
    for (const auto& [index, link] : links_) {
        if (!link.up || link.loopback) continue;
        bool hasAddress = false;
        for (const AddressKey& key : addresses_)
            if (std::get<0>(key) == index) hasAddress = true;
        if (hasAddress) path.interfaces.push_back(link.name);
    }
    path.status = !path.interfaces.empty() && !defaultRoutes_.empty() ? PathStatus::satisfied : PathStatus::unsatisfied;
    return path;
}

}  // namespace platform::net
