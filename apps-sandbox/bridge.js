// The page's end of the mini-app bridge: hardening against ways out of the sandbox, window.brask,
// storage kept by the client, and the messages to and from the host.
(function () {
    'use strict';
    if (Object.prototype.hasOwnProperty.call(window, 'brask')) return;
    var seed = /*BRASK_SEED*/{};
    if (seed === null || typeof seed !== 'object') seed = {};

    var fixed = function (target, name, value) {
        Object.defineProperty(target, name, { value: value, writable: false, configurable: false });
    };

    // WebRTC is left in place: any empty frame of the page would give it back. The engine's policy
    // keeps it off the network instead (no UDP but through the proxy, where nothing listens).

    var linkOf = function (node) {
        for (var n = node; n; n = n.parentNode) {
            if (n.nodeType === 1) {
                var tag = n.localName;
                if (tag === 'a' || tag === 'area') return n;
            }
        }
        return null;
    };
    var leaves = function (node) {
        var link = linkOf(node);
        if (!link) return false;
        var address = link.getAttribute('href');
        if (address === null) address = link.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
        if (address === null) return false;
        return !(address.charAt(0) === '#' && !link.hasAttribute('target'));
    };
    var stopLeaving = function (event) {
        if (leaves(event.target)) event.preventDefault();
    };
    window.addEventListener('click', stopLeaving, true);
    window.addEventListener('auxclick', stopLeaving, true);
    try {
        var click = HTMLElement.prototype.click;
        var dispatch = EventTarget.prototype.dispatchEvent;
        fixed(HTMLElement.prototype, 'click', function () {
            if (leaves(this) && !this.isConnected) return;
            return click.apply(this, arguments);
        });
        fixed(EventTarget.prototype, 'dispatchEvent', function (event) {
            if (event && (event.type === 'click' || event.type === 'auxclick') && this instanceof Node &&
                leaves(this) && !this.isConnected) return false;
            return dispatch.apply(this, arguments);
        });
    } catch (e) { /* kept */ }
    [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement].forEach(function (type) {
        if (!type) return;
        ['contentWindow', 'contentDocument'].forEach(function (name) {
            try {
                Object.defineProperty(type.prototype, name, { get: function () { return null; }, configurable: false });
            } catch (e) { /* kept */ }
        });
    });
    [window.HTMLObjectElement, window.HTMLEmbedElement, window.HTMLIFrameElement, window.HTMLFrameElement]
        .forEach(function (type) {
            if (!type || !('getSVGDocument' in type.prototype)) return;
            try { fixed(type.prototype, 'getSVGDocument', function () { return null; }); } catch (e) { /* kept */ }
        });

    var bridge = window.braskBridge;
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brask;
    var viaBridge = !!(bridge && typeof bridge.postMessage === 'function');
    if (!viaBridge && !handler) return;

    var pending = new Map();
    var listeners = new Map();
    var nextId = 1;

    var errorOf = function (error) {
        var code = error && typeof error.code === 'string' ? error.code : 'internal';
        var message = error && typeof error.message === 'string' && error.message !== '' ? error.message : code;
        var out = new Error(message);
        out.code = code;
        return out;
    };
    var rethrow = function (e) {
        if (!viaBridge && typeof window.reportError === 'function') window.reportError(e);
        else setTimeout(function () { throw e; }, 0);
    };
    var receive = function (message) {
        if (message === null || typeof message !== 'object') return;
        if (typeof message.id === 'number') {
            var call = pending.get(message.id);
            if (!call) return;
            pending.delete(message.id);
            if (message.error) call.reject(errorOf(message.error));
            else call.resolve(message.result);
            return;
        }
        if (typeof message.event === 'string') {
            var list = (listeners.get(message.event) || []).slice();
            list.forEach(function (callback) {
                try { callback(message.data); } catch (e) { rethrow(e); }
            });
        }
    };
    var send;
    if (viaBridge) {
        bridge.onmessage = function (event) {
            var message;
            try { message = JSON.parse(event.data); } catch (e) { return; }
            receive(message);
        };
        send = function (request) { bridge.postMessage(JSON.stringify(request)); };
    } else {
        send = function (request) {
            Promise.resolve(handler.postMessage(request)).then(receive, function (e) {
                receive({ id: request.id, error: { code: 'internal', message: String(e) } });
            });
        };
    }

    var call = function (method, params) {
        var id = nextId++;
        return new Promise(function (resolve, reject) {
            pending.set(id, { resolve: resolve, reject: reject });
            try {
                send({ brask: 1, id: id, method: String(method), params: params === undefined ? {} : params });
            } catch (e) {
                pending.delete(id);
                var error = new Error(String(e));
                // The window refuses a text while too many of the page's are on their way.
                error.code = e && e.name === 'QuotaExceededError' ? 'rate_limited' : 'internal';
                reject(error);
            }
        });
    };
    var on = function (name, callback) {
        if (typeof callback !== 'function') throw new TypeError('callback');
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(callback);
        return function () {
            var list = listeners.get(name) || [];
            var at = list.indexOf(callback);
            if (at >= 0) list.splice(at, 1);
        };
    };

    var kQuota = 262144;
    var encoder = new TextEncoder();
    var makeStorage = function (start, save) {
        var map = new Map();
        if (start !== null && typeof start === 'object') {
            Object.keys(start).forEach(function (k) { map.set(String(k), String(start[k])); });
        }
        // Defined, not assigned: a key "__proto__" is an entry like any other.
        var asObject = function () {
            var out = {};
            map.forEach(function (v, k) {
                Object.defineProperty(out, k, { value: v, enumerable: true, writable: true, configurable: true });
            });
            return out;
        };
        var size = function () { return encoder.encode(JSON.stringify(asObject())).length; };
        var storage = {
            get length() { return map.size; },
            key: function (i) {
                var keys = Array.from(map.keys());
                return i >= 0 && i < keys.length ? keys[i] : null;
            },
            getItem: function (k) {
                k = String(k);
                return map.has(k) ? map.get(k) : null;
            },
            setItem: function (k, v) {
                k = String(k);
                v = String(v);
                var had = map.has(k);
                var old = map.get(k);
                map.set(k, v);
                if (size() > kQuota) {
                    if (had) map.set(k, old);
                    else map.delete(k);
                    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
                }
                save(asObject);
            },
            removeItem: function (k) {
                k = String(k);
                if (map.delete(k)) save(asObject);
            },
            clear: function () {
                if (map.size === 0) return;
                map.clear();
                save(asObject);
            }
        };
        return Object.freeze(storage);
    };
    var scheduled = false;
    var saveLocal = function (asObject) {
        if (scheduled) return;
        scheduled = true;
        setTimeout(function () {
            scheduled = false;
            call('storage.private.set', { items: asObject() }).catch(function (e) {
                // A save the client could not take yet is tried again; any other failure waits for the
                // next change.
                if (e && e.code === 'rate_limited') saveLocal(asObject);
            });
        }, 200);
    };
    try { Object.defineProperty(window, 'localStorage', { value: makeStorage(seed['private'], saveLocal), configurable: false }); } catch (e) { /* kept */ }
    try { Object.defineProperty(window, 'sessionStorage', { value: makeStorage(null, function () {}), configurable: false }); } catch (e) { /* kept */ }

    var launch = seed.launch !== null && typeof seed.launch === 'object' ? seed.launch : {};
    fixed(window, 'brask', Object.freeze({ version: '1.4', call: call, on: on, launch: Object.freeze(launch) }));
    if (!viaBridge) fixed(window, '__braskEvent', receive);
    if (viaBridge) {
        try { bridge.postMessage(JSON.stringify({ brask: 1, id: 0, method: 'bridge.hello', params: {} })); } catch (e) { /* kept */ }
    }
})();
