/*
 * Supplies the browser script that performs the checks the host asks for. Requests built by
 * evaluate arrive through the callback pushed onto page.window; check turns each into a call on
 * navigator.credentials and posts the outcome under the same id for handlePagePost. A separate
 * path reports the capability, which the host must have received before it sends any check.
 */
#include "platform/device/WebAuthnAuthentication.h"

namespace platform::device {

// The page's side of the device-owner check: it reports whether the browser has a user-verifying
// platform authenticator, and carries out the host's register and assert requests, posting the
// browser's answer (or the name of its error) back to /service/webauthn.
std::string_view WebAuthnAuthentication::pageScript() {
    // The field names and the two algorithm numbers have to agree with evaluate, handlePagePost
    // and keyFits. Binary values travel as base64url: encode swaps + and / for - and _ and drops
    // the padding, and decode swaps them back, as atob accepts missing padding. The capability is
    // asked again on focus but posted only when it changed. The started set lets each id run once,
    // since a repeated request would prompt the person again. Exceptions inside check are posted
    // as an error name, so a cancelled prompt still ends the host's waiting check.
    static const char* script = R"JS('use strict';
(() => {
  const page = window.tovrennaPage;
  if (!page) return;
  const encode = buf => btoa(String.fromCharCode(...new Uint8Array(buf)))
    .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  const decode = s => Uint8Array.from(atob(s.replace(/-/g, '+').replace(/_/g, '/')), c => c.charCodeAt(0));
  function send(body) {
    return fetch('/service/webauthn', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store',
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify(body)}).catch(() => {});
  }
  let reported = null;
  async function capability() {
    let available = false;
    try {
      available = !!(window.PublicKeyCredential &&
        await PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable());
    } catch (e) { available = false; }
    if (available === reported) return;
    reported = available;
    await send({op: 'capability', available});
  }
  capability();
  window.addEventListener('focus', capability);

  async function check(m) {
    try {
      if (m.op === 'register') {
        const credential = await navigator.credentials.create({publicKey: {
          challenge: decode(m.challenge),
          rp: {id: m.rpId, name: m.rpName},
          user: {id: decode(m.userId), name: m.userName, displayName: m.userName},
          pubKeyCredParams: [{type: 'public-key', alg: -7}, {type: 'public-key', alg: -257}],
          authenticatorSelection: {authenticatorAttachment: 'platform', userVerification: 'required',
                                   residentKey: 'discouraged'},
          attestation: 'none', timeout: 60000}});
        const r = credential.response;
        await send({op: 'result', id: m.id, rawId: encode(credential.rawId),
                    clientDataJSON: encode(r.clientDataJSON), authenticatorData: encode(r.getAuthenticatorData()),
                    publicKey: encode(r.getPublicKey()), publicKeyAlgorithm: r.getPublicKeyAlgorithm()});
      } else if (m.op === 'assert') {
        const credential = await navigator.credentials.get({publicKey: {
          challenge: decode(m.challenge), rpId: m.rpId,
          allowCredentials: [{type: 'public-key', id: decode(m.credentialId)}],
          userVerification: 'required', timeout: 60000}});
        const r = credential.response;
        await send({op: 'result', id: m.id, rawId: encode(credential.rawId),
                    clientDataJSON: encode(r.clientDataJSON), authenticatorData: encode(r.authenticatorData),
                    signature: encode(r.signature)});
      }
    } catch (e) {
      await send({op: 'error', id: m.id, name: String((e && e.name) || 'Error')});
    }
  }
  const started = new Set();
  page.window.push(w => {
    for (const r of w.requests || []) {
      if (r.kind !== 'service' || r.service !== 'webauthn') continue;
      let m;
      try { m = JSON.parse(r.value); } catch (e) { continue; }
      if (!m || typeof m.id !== 'string' || started.has(m.id)) continue;
      started.add(m.id);
      check(m);
    }
  });
})();
)JS";
    // The view points at a string literal, so it stays valid and callers have nothing to free.
    return script;
}

}  // namespace platform::device
