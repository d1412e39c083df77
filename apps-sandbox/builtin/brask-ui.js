// The mini-app UI kit ("Brask UI"): theme and safe area from the client, avatars, sheets and plurals.
(function (root) {
    'use strict';
    var doc = root.document;
    var listeners = [];
    var started = null;
    var PAIRS = [['#FF885E', '#FF516A'], ['#FFCD6A', '#FFA85C'], ['#82B1FF', '#665FFF'], ['#A0DE7E', '#54CB68'],
        ['#53EDD6', '#28C9B7'], ['#72D5FD', '#2A9EF1'], ['#E0A2F3', '#D669ED']];
    var SIZES = { small: 28, normal: 40, large: 64 };
    var HEX = /^#[0-9a-fA-F]{6}$/;

    var rethrow = function (e) { setTimeout(function () { throw e; }, 0); };

    var applyTheme = function (theme) {
        if (!theme || typeof theme !== 'object') return;
        var style = doc.documentElement.style;
        if (theme.scheme === 'dark' || theme.scheme === 'light') doc.documentElement.setAttribute('data-scheme', theme.scheme);
        var colors = theme.colors || {};
        ['accent', 'background', 'surface', 'text', 'muted'].forEach(function (name) {
            if (typeof colors[name] === 'string' && HEX.test(colors[name])) style.setProperty('--bk-' + name, colors[name]);
        });
        if (typeof colors.accent === 'string' && HEX.test(colors.accent)) {
            var a = colors.accent;
            var alpha = theme.scheme === 'dark' ? 0.18 : 0.12;
            var rgb = [1, 3, 5].map(function (i) { return parseInt(a.slice(i, i + 2), 16); });
            style.setProperty('--bk-tonal', 'rgba(' + rgb.join(',') + ',' + alpha + ')');
        }
        listeners.slice().forEach(function (f) { try { f(theme); } catch (e) { rethrow(e); } });
    };
    var applySafeArea = function (area) {
        if (!area || typeof area !== 'object') return;
        var style = doc.documentElement.style;
        ['top', 'bottom'].forEach(function (side) {
            var v = area[side];
            if (typeof v === 'number' && isFinite(v) && v >= 0) style.setProperty('--bk-inset-' + side, v + 'px');
        });
    };
    var zoom = function () {
        var size = parseFloat(root.getComputedStyle(doc.documentElement).fontSize) || 17;
        return Math.round(Math.min(3, Math.max(0.8, size / 17)) * 100) / 100;
    };

    var start = function () {
        if (started) return started;
        var brask = root.brask;
        if (!brask) return (started = Promise.resolve());
        brask.on('theme.changed', applyTheme);
        var quiet = function (p) { return p.then(function (v) { return v; }, function () { return null; }); };
        started = Promise.all([quiet(brask.call('ui.theme')), quiet(brask.call('ui.safeArea'))]).then(function (r) {
            applyTheme(r[0]);
            applySafeArea(r[1]);
        });
        return started;
    };
    var onTheme = function (f) {
        listeners.push(f);
        return function () { var i = listeners.indexOf(f); if (i >= 0) listeners.splice(i, 1); };
    };

    var initials = function (name) {
        var words = String(name || '').replace(/^@/, '').trim().split(/\s+/).filter(Boolean);
        if (!words.length) return '?';
        return words.slice(0, 2).map(function (w) { return Array.from(w)[0]; }).join('').toUpperCase();
    };
    var fnv1a = function (text) {
        var bytes = new TextEncoder().encode(text);
        var h = 0x811c9dc5;
        for (var i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
        return h;
    };
    var seedOf = function (id, name) {
        if (typeof id === 'string' && /^[0-9]{1,15}$/.test(id)) return Number(id);
        return fnv1a(typeof id === 'string' && id ? id : String(name || ''));
    };
    var avatar = function (options) {
        var o = options || {};
        var pair = PAIRS[seedOf(o.id, o.name) % 7];
        var size = Math.round((SIZES[o.size] || SIZES.normal) * Math.min(1.5, zoom()));
        var el = doc.createElement('span');
        el.className = 'bk-avatar' + (o.present === true ? ' bk-present' : o.present === false ? ' bk-away' : '');
        el.style.width = el.style.height = size + 'px';
        el.style.fontSize = Math.round(size * 0.4) + 'px';
        el.style.background = 'linear-gradient(180deg,' + pair[0] + ',' + pair[1] + ')';
        el.textContent = initials(o.name);
        el.setAttribute('aria-hidden', 'true');
        return el;
    };
    var sheet = function (content) {
        var back = doc.createElement('div');
        back.className = 'bk-sheet-back';
        var box = doc.createElement('div');
        box.className = 'bk-sheet';
        box.setAttribute('role', 'dialog');
        box.setAttribute('aria-modal', 'true');
        if (content) box.appendChild(content);
        back.appendChild(box);
        var close = function () { if (back.parentNode) back.parentNode.removeChild(back); };
        back.addEventListener('click', function (e) { if (e.target === back) close(); });
        doc.body.appendChild(back);
        return { element: box, close: close };
    };
    var plural = function (n, one, few, many) {
        var a = Math.abs(n) % 100, b = a % 10;
        if (a >= 11 && a <= 14) return many;
        if (b === 1) return one;
        if (b >= 2 && b <= 4) return few;
        return many;
    };
    root.BraskUI = Object.freeze({ version: '1.0', start: start, applyTheme: applyTheme, onTheme: onTheme,
        avatar: avatar, initials: initials, sheet: sheet, plural: plural });
})(window);
