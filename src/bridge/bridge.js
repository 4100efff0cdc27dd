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

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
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

  function send(call) {
    const headers = new Headers((call.options && call.options.headers) || {});
    headers.set("Content-Type", "application/json");
    headers.set(H.key, KEY);
    headers.set(H.command, call.cmd);
    headers.set(H.callback, String(call.cb));
    headers.set(H.error, String(call.err));
    fetch(config.endpoint, { method: "POST", body: JSON.stringify(call.args), headers })
      .then((response) => {
        // 204: the call was dropped and is never answered.
        if (response.status === 204) return undefined;
        if ((response.headers.get("Content-Type") || "").startsWith("application/octet-stream")) {
          return response.arrayBuffer().then((bytes) => runCallback(call.cb, bytes));
        }
        return response.text().then((text) => runCallback(response.ok ? call.cb : call.err, JSON.parse(text)));
      })
      .catch((e) => {
        if (callbacks.has(call.err)) runCallback(call.err, String(e && e.message ? e.message : e));
      });
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      const cb = registerCallback((value) => {
        callbacks.delete(err);
        resolve(value);
      }, true);
      const err = registerCallback((error) => {
        callbacks.delete(cb);
        reject(error);
      }, true);
      const call = { cmd, cb, err, args: args === undefined ? {} : args, options };
      if (ready) send(call);
      else queue.push(call);
    });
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
  for (const call of queue.splice(0)) send(call);
})
