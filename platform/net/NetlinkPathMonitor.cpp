/*
 * Keeps a picture of the kernel's links, addresses and routes up to date and tells a handler on
 * the loop thread when the path made from it changes. Opening subscribes to change events, fills
 * the state with three dumps and only then starts the reader thread. From there each datagram is
 * read, applied under the mutex and followed by a task posted to the loop, which recomputes the
 * path and compares it with the last one. Stopping wakes and joins the reader, which has to happen
 * before Impl is destroyed.
 */
#include "platform/net/NetlinkPathMonitor.h"

#include "platform/net/NetlinkRouteState.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::net {

// The socket has one reader at a time: the thread that calls open during the dumps, then the
// reader thread until stop has joined it.
struct NetlinkPathMonitor::Impl : std::enable_shared_from_this<Impl> {
    runtime::MainLoop* loop = nullptr;
    int socket = -1;
    int wake = -1;
    std::thread reader;

    mutable std::mutex mutex;
    NetlinkRouteState state;    // under mutex
    // currentPath returns this rather than the state, so it does not run ahead of what report has
    // handled.
    NetworkPath reported;       // loop thread: the last path handed out
    UpdateHandler handler;      // loop thread
    std::atomic<bool> stopping{false};

    ~Impl() {
        // Open can throw halfway; -1 marks a descriptor that was not opened, and the others are
        // closed here.
        if (socket >= 0) ::close(socket);
        if (wake >= 0) ::close(wake);
    }

    // Reads one datagram; false when the socket has nothing more or failed. Datagrams that do
    // not come from the kernel are dropped unread.
    bool readDatagram(std::vector<std::byte>& buffer, std::size_t& length, bool& done) {
        sockaddr_nl from{};
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        ssize_t n = ::recvmsg(socket, &message, 0);
        if (n < 0) {
            if (errno == EINTR) return readDatagram(buffer, length, done);
            return false;
        }
        // A dropped datagram returns true with length 0, so the caller's loop goes on and apply
        // finds nothing in it.
        length = 0;
        if (message.msg_namelen != sizeof(from) || from.nl_family != AF_NETLINK || from.nl_pid != 0) return true;
        if (message.msg_flags & MSG_TRUNC) return true;  // a part of it would be misread
        length = static_cast<std::size_t>(n);
        // A dump ends with NLMSG_DONE.
        if (length >= sizeof(nlmsghdr)) {
            nlmsghdr last{};
            std::size_t offset = 0;
            while (offset + sizeof(nlmsghdr) <= length) {
                std::memcpy(&last, buffer.data() + offset, sizeof(last));
                // A refused request is answered by NLMSG_ERROR with no NLMSG_DONE after it, so
                // either one ends the wait; otherwise dump would block in recvmsg.
                if (last.nlmsg_type == NLMSG_DONE || last.nlmsg_type == NLMSG_ERROR) done = true;
                // A length of 0 would leave the offset where it is and loop forever.
                if (last.nlmsg_len < sizeof(nlmsghdr)) break;
                offset += NLMSG_ALIGN(last.nlmsg_len);
            }
        }
        return true;
    }

    // Sends one dump request and blocks until its end marker arrives, applying each datagram on
    // the way. Change events that arrive in between are applied too, in the order received.
    void dump(std::uint16_t type, std::uint8_t family, std::uint32_t sequence) {
        struct {
            nlmsghdr header;
            rtgenmsg body;
        } request{};
        // Counts the 16-byte header and the 1-byte body without trailing padding: 17 bytes are
        // sent, though the struct is larger.
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = sequence;
        request.body.rtgen_family = family;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(socket, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof(kernel)) < 0)
            throw std::system_error(errno, std::generic_category(), "netlink dump request");
        std::vector<std::byte> buffer(64 * 1024);
        bool done = false;
        while (!done) {
            std::size_t length = 0;
            if (!readDatagram(buffer, length, done))
                throw std::system_error(errno, std::generic_category(), "netlink dump");
            std::lock_guard lock(mutex);
            state.apply(std::span<const std::byte>(buffer.data(), length));
        }
    }

    // The posted tasks hold only the weak pointer, so one that runs after the Impl is gone does
    // nothing.
    void run(std::weak_ptr<Impl> weak) {
        std::vector<std::byte> buffer(64 * 1024);
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        while (!stopping) {
            int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Looked at before the socket, so stop does not wait for queued events to be read
            // first.
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) {
                if (fds[0].revents) break;
                continue;
            }
            std::size_t length = 0;
            bool done = false;
            if (!readDatagram(buffer, length, done)) {
                // ENOBUFS: events were lost; what we know may be stale, but the socket still works.
                if (errno == ENOBUFS) continue;
                std::fprintf(stderr, "network path monitor stopped: %s\n", std::strerror(errno));
                break;
            }
            {
                std::lock_guard lock(mutex);
                state.apply(std::span<const std::byte>(buffer.data(), length));
            }
            loop->post([weak] {
                if (auto self = weak.lock()) self->report();
            });
        }
    }

    NetworkPath current() const {
        std::lock_guard lock(mutex);
        return state.path();
    }

    // Reads the state as it is when the task runs, not when it was posted. If three events are
    // applied before the loop gets here, the first task reports their combined result and the
    // other two find nothing new.
    void report() {
        NetworkPath now = current();
        if (now == reported) return;
        reported = now;
        if (handler && !stopping) handler(now);
    }

    void stop() {
        // The exchange lets cancel followed by the destructor stop just once. The reader sleeps in
        // poll without a time limit, so the flag alone would not end it; the eventfd write does.
        if (stopping.exchange(true)) return;
        std::uint64_t one = 1;
        if (wake >= 0) [[maybe_unused]] auto n = ::write(wake, &one, sizeof(one));
        if (reader.joinable()) reader.join();
        handler = nullptr;
    }
};

std::shared_ptr<NetlinkPathMonitor> NetlinkPathMonitor::open(runtime::MainLoop& loop) {
    auto impl = std::make_shared<Impl>();
    impl->loop = &loop;
    impl->socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (impl->socket < 0) throw std::system_error(errno, std::generic_category(), "netlink socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // The groups are joined before the dumps, so a change made while a dump runs still arrives as
    // an event.
    if (::bind(impl->socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0)
        throw std::system_error(errno, std::generic_category(), "netlink bind");
    impl->wake = ::eventfd(0, EFD_CLOEXEC);
    if (impl->wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    impl->dump(RTM_GETLINK, AF_UNSPEC, 1);
    impl->dump(RTM_GETADDR, AF_UNSPEC, 2);
    impl->dump(RTM_GETROUTE, AF_UNSPEC, 3);
    // The starting path counts as reported: start does not call the handler with it, only with
    // later changes.
    impl->reported = impl->current();
    std::weak_ptr<Impl> weak = impl;
    // The raw pointer stays valid because the destructor joins this thread before impl_ is
    // released.
    impl->reader = std::thread([raw = impl.get(), weak] { raw->run(weak); });
    return std::shared_ptr<NetlinkPathMonitor>(new NetlinkPathMonitor(std::move(impl)));
}

NetlinkPathMonitor::NetlinkPathMonitor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

NetlinkPathMonitor::~NetlinkPathMonitor() { impl_->stop(); }

NetworkPath NetlinkPathMonitor::currentPath() const { return impl_->reported; }

void NetlinkPathMonitor::start(UpdateHandler onUpdate) { impl_->handler = std::move(onUpdate); }

void NetlinkPathMonitor::cancel() { impl_->stop(); }

}  // namespace platform::net
