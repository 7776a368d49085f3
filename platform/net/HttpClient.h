#pragma once
// The HTTP client: performs Requests with libcurl on one worker thread of its own and resumes the
// awaiting task on its MainLoop with the reply or the transport error.
//
//     net::Reply reply = co_await net::HttpClient::shared().send(request);
//     net::Response ok = co_await client->fetch(request);   // throws net::NetworkError instead
//
// Redirects: one is followed only when it stays on the request's own scheme, host and port (at
// most ten in a row), because the request's headers and body go along with it: a service key,
// audio or journal text must never follow a redirect to another host or from https to http. Any
// other redirect is handed back as the reply it is. 303, and 301/302 after a POST, continue as a
// GET without the body; 307 and 308 keep the method and the body.
//
// Any number of transfers may be in flight at once. While one is, the awaiting loop counts as
// busy (trackExternalWork), so a test's runUntilIdle waits for the reply. Cancelling the awaiting
// task aborts its transfer at once (the connection is closed) and the task resumes with
// runtime::CancelledError.
//
// Lifetime: `shared()` is the process's default client and is never destroyed. A client made with
// `create()` stops its worker when destroyed; transfers still in flight then end with
// TransportError::Kind::cancelled, so the loops awaiting them must still be alive. A loop that is
// destroyed first is safe: its suspended tasks' transfers are aborted and never report back.
//
// Thread rules: send and fetch are called from tasks on a MainLoop; their tasks resume there.

#include "platform/net/Request.h"
#include "platform/net/Response.h"
#include "platform/runtime/Task.h"

#include <memory>

namespace platform::net {

class HttpClient {
public:
    static std::shared_ptr<HttpClient> create();
    static HttpClient& shared();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The reply of any status, or the transport error. Never throws for either; throws
    // runtime::CancelledError when the awaiting task is cancelled.
    runtime::Task<Reply> send(Request request);
    // As send, but a transport error is thrown as NetworkError.
    runtime::Task<Response> fetch(Request request);

    struct Core;

private:
    HttpClient();
    std::shared_ptr<Core> core_;
};

}  // namespace platform::net
