// The page side of the command bridge. The native side appends the launch's settings:
//   (function (config) { ... })({global, key, endpoint, headers, channelFetch});
// and runs the result at the start of every document in the top frame.
//
// A call's answer is the response to its request: JSON (status 200 resolves, 400 rejects)
// or raw bytes. What the native side sends unasked arrives as script calls on the global
// object, with every value written by a JSON serializer:
//   _run(id, value)            runs a registered callback (channel messages)
//   _event({event, payload}, [[listenerId, handlerId], ...])
(function (config) {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, config.global)) return;

  const KEY = config.key;
  const H = config.headers;
  const callbacks = new Map();

  // Random ids, drawn from the system's generator a few hundred at a time.
  const idPool = new Uint32Array(256);
  let idNext = idPool.length;
  function randomId() {
    if (idNext === idPool.length) {
      window.crypto.getRandomValues(idPool);
      idNext = 0;
    }
    return idPool[idNext++];
  }

  // Registers `fn` and returns its numeric id. A `once` callback unregisters itself when run.
  function registerCallback(fn, once) {
    let id;
    do {
      id = randomId();
    } while (callbacks.has(id));
    callbacks.set(id, once ? (data) => { callbacks.delete(id); return fn(data); } : fn);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const fn = callbacks.get(id);
    if (fn) {
      fn(data);
    } else {
      console.warn(`[bridge] callback ${id} no longer exists; its answer is dropped`);
    }
  }

  // Calls are sent once the transport is ready; until then they wait in order.
  let ready = false;
  const queue = [];

  // The arguments as JSON in ASCII: every character past "~" becomes a \uXXXX escape, which
  // reads back as the same character, so the header carries any text unchanged.
  function argsText(args) {
    const text = JSON.stringify(args);
    if (text === undefined) return undefined;
    return text.replace(/[\u007f-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
  }

  function requestHeaders(cmd, args, options) {
    const own = { [H.key]: KEY, [H.command]: cmd };
    const text = argsText(args);
    if (text !== undefined) own[H.args] = text;
    if (!options || !options.headers) return own;
    const headers = new Headers(options.headers);
    headers.delete(H.args);
    for (const name of Object.keys(own)) headers.set(name, own[name]);
    return headers;
  }

  // Why a call failed on its way, as the page reads it: a string.
  function failure(e) {
    throw String(e && e.message ? e.message : e);
  }

  // A call's answer is its response: JSON (status 200 resolves, 400 rejects with the value)
  // or raw bytes. 204: the call was dropped and is never answered.
  function answer(response) {
    if (response.status === 204) return new Promise(() => {});
    if ((response.headers.get("Content-Type") || "").startsWith("application/octet-stream")) {
      return response.arrayBuffer().catch(failure);
    }
    const value = response.json();
    return response.ok ? value.catch(failure) : value.then((v) => Promise.reject(v), failure);
  }

  // Every call is a GET, which cannot carry a body, to an address of its own that no cache
  // keeps. Arguments that cannot be sent reject the call with the error they raise.
  let sent = 0;
  function send(cmd, args, options) {
    let headers;
    try {
      headers = requestHeaders(cmd, args, options);
    } catch (e) {
      return Promise.reject(e);
    }
    return fetch(`${config.endpoint}?${++sent}`, { headers, cache: "no-store" }).then(answer, failure);
  }

  function invoke(cmd, args = {}, options) {
    if (ready) return send(cmd, args, options);
    return new Promise((resolve) => queue.push(() => resolve(send(cmd, args, options))));
  }

  // A channel: the native side sends it messages in order. It travels as an argument in
  // the form "__CHANNEL__:<id>".
  class Channel {
    constructor(onmessage) {
      this.onmessage = typeof onmessage === "function" ? onmessage : () => {};
      this._next = 0;
      this._pending = new Map();
      this.id = registerCallback((m) => this._receive(m), false);
    }

    _receive(m) {
      if (m.parked) {
        invoke(config.channelFetch, { channel: this.id, index: m.index }).then(
          (message) => this._deliver({ message, index: m.index }),
          (e) => console.warn(`[bridge] channel ${this.id} lost message ${m.index}: ${e}`));
        return;
      }
      this._deliver(m);
    }

    _deliver(m) {
      this._pending.set(m.index, m);
      while (this._pending.has(this._next)) {
        const item = this._pending.get(this._next);
        this._pending.delete(this._next);
        this._next++;
        if (item.end) {
          unregisterCallback(this.id);
          return;
        }
        this.onmessage(item.message);
      }
    }

    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  // Event listeners: event name -> Map(listener id -> handler callback id).
  const listeners = new Map();

  function normalizeTarget(target) {
    if (target === undefined || target === null) return { kind: "Any" };
    if (typeof target === "string") return { kind: "AnyLabel", label: target };
    return target;
  }

  async function listen(event, handler, options) {
    const handlerId = registerCallback(handler, false);
    let id;
    try {
      id = await invoke("plugin:event|listen", {
        event,
        target: normalizeTarget(options && options.target),
        handler: handlerId,
      });
    } catch (e) {
      unregisterCallback(handlerId);
      throw e;
    }
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handlerId);
    return () => unlisten(event, id);
  }

  async function once(event, handler, options) {
    let stop = null;
    stop = await listen(event, (e) => {
      if (stop) stop();
      handler(e);
    }, options);
    return stop;
  }

  function unlisten(event, id) {
    const table = listeners.get(event);
    if (table && table.has(id)) {
      unregisterCallback(table.get(id));
      table.delete(id);
    }
    return invoke("plugin:event|unlisten", { event, eventId: id });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }

  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target: normalizeTarget(target), event, payload });
  }

  function deliverEvent(envelope, pairs) {
    for (const [id, handler] of pairs) {
      runCallback(handler, { event: envelope.event, id, payload: envelope.payload });
    }
  }

  const api = Object.freeze({
    invoke,
    transformCallback: (fn, once) => registerCallback(fn, Boolean(once)),
    unregisterCallback,
    Channel,
    listen,
    once,
    unlisten,
    emit,
    emitTo,
    _run: runCallback,
    _event: deliverEvent,
  });
  Object.defineProperty(window, config.global, { value: api, writable: false, configurable: false, enumerable: false });

  // Printing is a command of the webview group; the permission table decides.
  window.print = () => {
    invoke("plugin:webview|print").catch((e) => console.warn(`[bridge] print: ${e}`));
  };

  ready = true;
  for (const call of queue.splice(0)) call();
})
