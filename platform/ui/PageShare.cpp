/*
 * Carries a share request from the app to the open page and the page's answer back to the caller.
 * share() stores the callback in waiting_ under a new id and sends a JSON message; the script from
 * pageScript() runs the browser's share and posts the outcome; handlePagePost() matches it by id
 * and queues the callback on the loop. waiting_ is touched from both the loop and server threads,
 * so mutex_ guards it, while next_ goes unlocked because share() alone uses it, on the loop.
 */
#include "platform/ui/PageShare.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/ui/Application.h"

namespace platform::ui {

namespace {
// Shares nobody answered (no page was open) are forgotten beyond this many.
constexpr std::size_t maxWaiting = 16;
}  // namespace

// The constructor is private, which rules out std::make_shared. The object must be owned by a
// shared_ptr, since pageService() relies on weak_from_this(). The loop is held by reference and
// has to outlive the object.
std::shared_ptr<PageShare> PageShare::create(runtime::MainLoop& loop, std::shared_ptr<PageMedia> media,
                                             Application* application) {
    return std::shared_ptr<PageShare>(new PageShare(loop, std::move(media), application));
}

// The script fetches a file only if this address is /media/ followed by 32 lowercase hex digits,
// so a change of address form must be made in both places.
std::string PageShare::downloadAddress(const std::filesystem::path& file) {
    return media_->publishFile(file, file.filename().string());
}

// A first call with the text "Hi" sends {"id":"1","items":[{"kind":"text","text":"Hi"}]}. If all
// items are empty the message still goes out, with an empty list, and the page answers it.
void PageShare::share(const std::vector<ShareItem>& items, std::function<void(ShareOutcome)> done) {
    // Sent as a JSON string, not a number: both the script and handlePagePost() reject an id of
    // another type.
    const std::string id = std::to_string(next_++);
    std::string message = "{\"id\":";
    json::appendQuoted(message, id);
    message += ",\"items\":[";
    bool first = true;
    for (const ShareItem& item : items) {
        // Skipped before the comma is written, so an empty item at the front or in the middle
        // leaves no stray comma.
        if (item.isEmpty()) continue;
        if (!first) message += ',';
        first = false;
        switch (item.kind) {
            case ShareItem::Kind::text:
                message += "{\"kind\":\"text\",\"text\":";
                json::appendQuoted(message, item.value);
                break;
            case ShareItem::Kind::link:
                message += "{\"kind\":\"link\",\"url\":";
                json::appendQuoted(message, item.value);
                break;
            case ShareItem::Kind::file:
                message += "{\"kind\":\"file\",\"href\":";
                json::appendQuoted(message, downloadAddress(item.path));
                message += ",\"name\":";
                json::appendQuoted(message, item.path.filename().string());
                break;
        }
        message += '}';
    }
    message += "]}";
    {
        // The callback is stored before the message is sent, because the answer arrives on a
        // server thread and must find it. The lock ends with this block and is not held while
        // sending.
        std::lock_guard lock(mutex_);
        waiting_.emplace(id, std::move(done));
        while (waiting_.size() > maxWaiting) waiting_.erase(waiting_.begin());
    }
    (application_ ? *application_ : Application::shared()).sendToService(std::string(serviceName), std::move(message));
}

// Returns an HTTP status and a JSON body. The answer is checked in full before waiting_ is
// touched, so a malformed one leaves the share waiting for a proper answer.
std::pair<int, std::string> PageShare::handlePagePost(std::string_view text) {
    json::Object body;
    try {
        body = json::parseObject(text);
    } catch (const json::ParseError&) {
        return {400, "{\"error\":\"a share answer must be a JSON object\"}"};
    }
    const json::Value* id = body.find("id");
    const json::Value* outcome = body.find("outcome");
    if (!id || !id->isString() || !outcome || !outcome->isString())
        return {400, "{\"error\":\"a share answer needs the share's id and its outcome\"}"};
    ShareOutcome result;
    // These three words are the ones the script sends; a new outcome needs a change on both sides.
    if (outcome->asString() == "shared") {
        result = ShareOutcome::shared;
    } else if (outcome->asString() == "cancelled") {
        result = ShareOutcome::cancelled;
    } else if (outcome->asString() == "unavailable") {
        result = ShareOutcome::unavailable;
    } else {
        return {400, "{\"error\":\"the outcome must be shared, cancelled or unavailable\"}"};
    }
    std::function<void(ShareOutcome)> done;
    {
        std::lock_guard lock(mutex_);
        auto it = waiting_.find(id->asString());
        // Also reached by a second answer to the same share, for instance from another open page:
        // the first one wins.
        if (it == waiting_.end()) return {404, "{\"error\":\"no share is waiting with that id\"}"};
        // Taken and erased under one lock, so two posts arriving together cannot both deliver an
        // outcome.
        done = std::move(it->second);
        waiting_.erase(it);
    }
    // The callback runs on the loop, not on this server thread. The task captures no pointer to
    // this object, so it can still run after the PageShare is gone.
    loop_.post([done = std::move(done), result] {
        if (done) done(result);
    });
    return {200, "{\"ok\":true}"};
}

PageService PageShare::pageService() {
    return PageService{std::string(serviceName), std::string(pageScript()),
                       [weak = weak_from_this()](const std::string& body) -> std::pair<int, std::string> {
                           // The handler holds a weak pointer so that a registered service does
                           // not keep the PageShare alive; the locked copy keeps it alive for the
                           // length of this call.
                           auto self = weak.lock();
                           if (!self) return {503, "{\"error\":\"the app is stopping\"}"};
                           return self->handlePagePost(body);
                       }};
}

// The page's side: builds the Web Share data (texts joined by line breaks, the first link as the
// address and any other in the text, files fetched from their download addresses) and offers it
// when the browser says it can share it; answers "unavailable" otherwise.
std::string_view PageShare::pageScript() {
    // Link A, text "Hi" and link B become url A and text "Hi", line break, B. One failed fetch
    // gives up the whole share. The started set keeps a request that shows up in several window
    // updates from being offered twice.
    static const char* script = R"JS('use strict';
(() => {
  const page = window.tovrennaPage;
  if (!page) return;
  function answer(id, outcome) {
    return fetch('/service/share', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store',
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify({id, outcome})}).catch(() => {});
  }
  async function share(m) {
    if (!navigator.share || !navigator.canShare) return answer(m.id, 'unavailable');
    const texts = [], files = [];
    let url;
    try {
      for (const item of m.items || []) {
        if (item.kind === 'text') texts.push(String(item.text));
        else if (item.kind === 'link') { if (url === undefined) url = String(item.url); else texts.push(String(item.url)); }
        else if (item.kind === 'file' && /^\/media\/[0-9a-f]{32}$/.test(item.href)) {
          const r = await fetch(item.href, {credentials: 'same-origin'});
          if (!r.ok) throw new Error('file');
          const blob = await r.blob();
          files.push(new File([blob], String(item.name), {type: blob.type}));
        }
      }
    } catch (e) {
      return answer(m.id, 'unavailable');
    }
    const data = {};
    if (texts.length) data.text = texts.join('\n');
    if (url !== undefined) data.url = url;
    if (files.length) data.files = files;
    let can = false;
    try { can = navigator.canShare(data); } catch (e) { can = false; }
    if (!can) return answer(m.id, 'unavailable');
    try {
      await navigator.share(data);
      return answer(m.id, 'shared');
    } catch (e) {
      return answer(m.id, e && e.name === 'AbortError' ? 'cancelled' : 'unavailable');
    }
  }
  const started = new Set();
  page.window.push(w => {
    for (const r of w.requests || []) {
      if (r.kind !== 'service' || r.service !== 'share') continue;
      let m;
      try { m = JSON.parse(r.value); } catch (e) { continue; }
      if (!m || typeof m.id !== 'string' || started.has(m.id)) continue;
      started.add(m.id);
      share(m);
    }
  });
})();
)JS";
    return script;
}

}  // namespace platform::ui
