// Vuvurari: one draws a word, the others guess it. Every page derives the game from the shared
// storages; the drawer's page performs the round's timed duties.
(function () {
    'use strict';
    var G = window.CrocodileGame, W = window.CrocodileWords, B = window.CrocodileBots, UI = window.BraskUI;
    var P = window.CrocodilePhrases, t = P.t;
    var brask = window.brask;
    var app = document.getElementById('app');
    var liveRegion = document.getElementById('live');
    var COLOURS = ['#1B1E24', '#E5484D', '#F28A1F', '#F2C230', '#2FA86A', '#226CF0', '#8E5CF5', '#8A5A3C'];
    var COLOUR_NAMES = ['Чёрный', 'Красный', 'Оранжевый', 'Жёлтый', 'Зелёный', 'Синий', 'Фиолетовый', 'Коричневый'];
    var WIDTHS = [5, 11, 24];
    var ERASER = 40;

    var s = {
        own: 'me', kind: 'chat', solo: !brask, card: false, presence: false,
        stores: empty(), offset: 0, names: {}, present: null, asked: {},
        settings: { mode: 'draw', turns: 1, level: 'normal', theme: 'all' }, editing: false,
        tool: { colour: 0, width: 1, eraser: false }, duties: {}, lastMain: null, lastCard: null,
        lastGuess: null, stroke: null, sent: [], nextStroke: Math.floor(Math.random() * 1000000),
        screenKey: null, listened: false, soloSeq: 0, botPlans: {}
    };

    function empty() {
        return { players: { slots: {} }, timeline: { entries: [] }, guesses: { entries: [] }, strokes: { entries: [] } };
    }
    var now = function () { return Date.now() / 1000 + s.offset; };
    var h = function (tag, attrs, kids) {
        var e = document.createElement(tag);
        Object.keys(attrs || {}).forEach(function (k) {
            if (k === 'text') e.textContent = attrs[k];
            else if (k === 'on') Object.keys(attrs.on).forEach(function (ev) { e.addEventListener(ev, attrs.on[ev]); });
            else if (attrs[k] !== null && attrs[k] !== undefined && attrs[k] !== false) e.setAttribute(k, attrs[k] === true ? '' : attrs[k]);
        });
        (kids || []).forEach(function (k) { if (k) e.appendChild(typeof k === 'string' ? document.createTextNode(k) : k); });
        return e;
    };
    var call = function (method, params) { return brask ? brask.call(method, params) : Promise.reject(new Error('no bridge')); };
    var quiet = function (p) { return p.catch(function () { return null; }); };
    var say = function (text) {
        if (brask) quiet(call('ui.toast', { text: text }));
        else liveRegion.textContent = text;
    };
    var uuid = function () {
        if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
        var b = crypto.getRandomValues(new Uint8Array(16));
        b[6] = (b[6] & 15) | 64; b[8] = (b[8] & 63) | 128;
        var x = Array.from(b, function (v) { return (v + 256).toString(16).slice(1); }).join('');
        return x.slice(0, 8) + '-' + x.slice(8, 12) + '-' + x.slice(12, 16) + '-' + x.slice(16, 20) + '-' + x.slice(20);
    };
    var first = function (name) { return String(name).split(/\s+/)[0]; };
    var nameOf = function (id, speaking) {
        if (B.isBot(id)) return t('Бот {name}', { name: t(B.nameOf(id)) });
        if (id === s.own) return speaking ? t('вы') : t('Вы');
        return s.names[id] || t('Игрок');
    };
    // The Russian forms by the kit's rule; English has one and many.
    var plural = function (n, one, few, many) {
        return P.english() ? t(Math.abs(n) === 1 ? one : many) : UI.plural(n, one, few, many);
    };
    // The page speaks the user's language from the first answer that tells it.
    var speak = function (locale) {
        document.documentElement.lang = P.use(locale);
    };

    // Shared writes: each carries an id of its own, made once and reused when it is sent again, so
    // that a write that reached the back-end before its answer was lost is not applied twice.
    var failed = function (e) {
        var code = e && e.code;
        if (code === 'rate_limited') return;
        if (code === 'too_large') say(t('Место в этой игре закончилось. Отправьте «Vuvurari» в чат заново, чтобы играть дальше.'));
        else if (code === 'forbidden') say(t('В этом чате вы не можете играть.'));
        else say(t('Не получилось. Проверьте связь и попробуйте ещё раз.'));
    };
    var write = function (op, store, value) {
        if (s.solo) return soloWrite(op, store, value);
        var params = { op: op, store: store, write_id: uuid() };
        if (value !== undefined) params.value = value;
        var send = function (retry) {
            return call('storage.write', params).catch(function (e) {
                if (retry && (e.code === 'offline' || e.code === 'internal'))
                    return new Promise(function (r) { setTimeout(r, 1000); }).then(function () { return send(false); });
                throw e;
            });
        };
        return send(true).catch(function (e) { failed(e); throw e; });
    };
    var soloWrite = function (op, store, value) {
        var seq = ++s.soloSeq;
        var at = Math.floor(Date.now() / 1000);
        var change = op === 'log.append' ? { op: 'log', entry: seq, user: s.own, value: value, at: at, seq: seq, store: store }
            : { op: 'slot', user: s.own, value: op === 'slot.clear' ? null : value, seq: seq, store: store };
        setTimeout(function () { apply([change]); }, 30);
        return Promise.resolve({ seq: seq });
    };
    var botWrite = function (bot, op, store, value) {
        var seq = ++s.soloSeq;
        var at = Math.floor(Date.now() / 1000);
        var change = op === 'log.append' ? { op: 'log', entry: seq, user: bot, value: value, at: at, seq: seq, store: store }
            : { op: 'slot', user: bot, value: value, seq: seq, store: store };
        setTimeout(function () { apply([change]); }, 30);
    };

    var apply = function (changes) {
        changes.forEach(function (c) {
            if (!c || typeof c !== 'object') return;
            var store = s.stores[c.store];
            if (c.op === 'slot' && c.store === 'players') {
                if (c.value === null || c.value === undefined) delete store.slots[c.user];
                else store.slots[c.user] = c.value;
            } else if (c.op === 'log' && store && store.entries) {
                store.entries.push({ entry: c.entry, user: c.user, value: c.value, at: c.at, retracted: false });
                if (typeof c.at === 'number') s.offset = c.at - Date.now() / 1000;
            } else if (c.op === 'retract' && store && store.entries) {
                store.entries.forEach(function (e) { if (e.entry === c.entry) { e.retracted = true; e.value = null; } });
            }
        });
        update();
    };
    var load = function () {
        return call('storage.snapshot').then(function (snap) {
            var st = (snap && snap.stores) || {};
            s.stores = empty();
            if (st.players && st.players.slots) s.stores.players.slots = st.players.slots;
            ['timeline', 'guesses', 'strokes'].forEach(function (k) {
                if (st[k] && Array.isArray(st[k].entries)) s.stores[k].entries = st[k].entries;
            });
            update();
        });
    };

    // Duties of the drawer's page: hints, closing; each sent once (again after a failed write).
    var duty = function (key, run) {
        if (s.duties[key]) return;
        s.duties[key] = true;
        run().catch(function () { delete s.duties[key]; });
    };
    var wordKey = function (st) { return 'word:' + st.game + ':' + st.n; };
    var drawerDuties = function (st) {
        if (st.phase !== 'round' || st.drawer !== s.own) return;
        var word = localStorage.getItem(wordKey(st));
        if (!word) return;
        var elapsed = now() - st.openAt;
        if (st.mode === 'draw') G.HINTS.forEach(function (at, i) {
            if (elapsed < at || st.hints.length > i) return;
            duty('hint:' + st.game + ':' + st.n + ':' + i, function () {
                var pos = G.hintPosition(st.shape, st.hints);
                if (pos === null) return Promise.resolve();
                return write('log.append', 'timeline', { k: 'hint', g: st.game, n: st.n, i: pos, c: Array.from(word)[pos] });
            });
        });
        var others = st.order.filter(function (id) { return id !== st.drawer; });
        var all = others.every(function (id) { return st.correct.indexOf(id) >= 0; });
        if (all || now() >= st.deadline)
            duty('end:' + st.game + ':' + st.n, function () { return write('log.append', 'timeline', { k: 'end', g: st.game, n: st.n, word: word }); });
    };

    var pick = function (st, word) {
        localStorage.setItem(wordKey(st), word);
        var salt = G.newSalt();
        write('log.append', 'timeline', { k: 'round', g: st.game, n: st.n, salt: salt, hash: G.hashOf(salt, word), shape: G.shapeOf(word) });
    };
    var startGame = function (st) {
        var mode = s.solo ? 'draw' : s.settings.mode;
        s.editing = false;
        write('log.append', 'timeline', { k: 'game', mode: mode, turns: s.settings.turns, level: s.settings.level,
            theme: s.settings.theme, order: st.players });
    };
    var join = function () { write('slot.set', 'players', { 'in': true, t: Date.now() }); };
    var leave = function () { write('slot.clear', 'players'); };
    var guess = function (st, input) {
        var text = Array.from(input.value.trim()).slice(0, G.GUESS_CHARS).join('');
        var t = Date.now();
        if (!G.normalise(text) || !G.canGuess(t, s.lastGuess)) return;
        s.lastGuess = t;
        input.value = '';
        var right = G.hashOf(st.salt, text) === st.hash;
        write('log.append', 'guesses', right ? { g: st.game, n: st.n, h: st.hash } : { g: st.game, n: st.n, t: text })
            .catch(function () { input.value = text; });
    };

    // The main button of the window's footer (drawn in the page without the bridge).
    var mainAction = null;
    var setMain = function (text, enabled, action) {
        mainAction = action;
        var key = text === null ? 'hidden' : text + '|' + enabled;
        if (key === s.lastMain) return;
        s.lastMain = key;
        if (brask) quiet(call('ui.mainButton', text === null ? { visible: false } : { text: text, visible: true, enabled: enabled }));
    };
    var fallbackMain = function () {
        if (brask || s.lastMain === 'hidden' || !s.lastMain) return null;
        var parts = s.lastMain.split('|');
        return h('button', { 'class': 'bk-button bk-primary bk-main-fallback', disabled: parts[1] !== 'true',
            text: parts[0], on: { click: function () { if (mainAction) mainAction(); } } });
    };

    var card = function (st) {
        if (!s.card || s.solo || s.kind !== 'chat') return;
        var text = null, turn = [], setter = null;
        if (st.phase === 'lobby') {
            var slots = s.stores.players.slots;
            setter = st.players.slice().sort(function (a, b) { return (slots[b].t || 0) - (slots[a].t || 0); })[0];
            text = t('Собираем игроков · {count}', { count: st.players.length });
        } else if (st.phase === 'choose') {
            setter = st.n > 0 ? st.order[(st.n - 1) % st.order.length] : st.order[0];
            text = t('Раунд {n} из {total} · выбирает {name}', { n: st.n + 1, total: st.total, name: first(nameOf(st.drawer, true)) });
            if (st.drawer !== s.own) turn = [st.drawer];
        } else if (st.phase === 'round') {
            setter = st.drawer;
            text = t(st.mode === 'show' ? 'Раунд {n} из {total} · показывает {name}' : 'Раунд {n} из {total} · рисует {name}',
                { n: st.n + 1, total: st.total, name: first(nameOf(st.drawer, true)) });
        } else if (st.phase === 'final') {
            setter = st.order[(st.total - 1) % st.order.length];
            var best = st.winners.length ? st.scores[st.winners[0]] : 0;
            text = st.winners.length ? t(st.winners.length > 1 ? 'Победили: {names} · {score} очк.' : 'Победа: {names} · {score} очк.', {
                names: st.winners.map(function (id) { return first(nameOf(id, true)); }).join(', '), score: best }) : t('Игра окончена');
        }
        if (setter !== s.own || text === null) return;
        text = Array.from(text).slice(0, 60).join('');
        var key = text + '|' + turn.join(',');
        if (key === s.lastCard) return;
        s.lastCard = key;
        var params = { text: text };
        if (turn.length) params.turn = turn;
        quiet(call('card.set', params));
    };
    var learnNames = function (st) {
        if (s.solo || !brask) return;
        var ids = (st.order || []).concat(st.players).filter(function (id) {
            return !B.isBot(id) && !(id in s.names) && !s.asked[id];
        }).slice(0, 100);
        if (!ids.length) return;
        ids.forEach(function (id) { s.asked[id] = true; });
        quiet(call('context.names', { ids: ids })).then(function (r) {
            if (r && r.names) Object.keys(r.names).forEach(function (id) { s.names[id] = String(r.names[id]); });
            if (r) update();
        });
    };

    // Bots of a solo game act after each change.
    var bots = function (st) {
        if (!s.solo) return;
        var plan = function (key, delay, run) {
            if (s.botPlans[key]) return;
            s.botPlans[key] = setTimeout(run, delay);
        };
        if (st.phase === 'choose' && B.isBot(st.drawer)) {
            plan('pick:' + st.game + ':' + st.n, 2200, function () {
                var used = st.rounds.map(function (r) { return r.word; });
                var left = B.WORDS.filter(function (w) { return used.indexOf(w) < 0; });
                var word = (left.length ? left : B.WORDS)[Math.floor(Math.random() * (left.length || B.WORDS.length))];
                s.botPlans['word:' + st.game + ':' + st.n] = word;
                var salt = G.newSalt();
                botWrite(st.drawer, 'log.append', 'timeline', { k: 'round', g: st.game, n: st.n, salt: salt, hash: G.hashOf(salt, word), shape: G.shapeOf(word) });
                B.drawing(word).forEach(function (line, i) {
                    setTimeout(function () {
                        botWrite(st.drawer, 'log.append', 'strokes', { g: st.game, n: st.n, s: i + 1, i: 0, c: line[0], w: 1, p: G.pack(line[1]) });
                    }, 900 * (i + 1));
                });
            });
        }
        if (st.phase === 'round') {
            var word = B.isBot(st.drawer) ? s.botPlans['word:' + st.game + ':' + st.n] : localStorage.getItem(wordKey(st));
            if (B.isBot(st.drawer)) {
                var others = st.order.filter(function (id) { return id !== st.drawer; });
                if (others.every(function (id) { return st.correct.indexOf(id) >= 0; }) || now() >= st.deadline)
                    plan('end:' + st.game + ':' + st.n, now() >= st.deadline ? 0 : 1200, function () {
                        botWrite(st.drawer, 'log.append', 'timeline', { k: 'end', g: st.game, n: st.n, word: word });
                    });
            }
            st.order.filter(B.isBot).forEach(function (bot) {
                if (bot === st.drawer || !word) return;
                var key = bot + ':' + st.game + ':' + st.n;
                var list = W.words(st.theme || 'all', st.level || 'normal');
                var wrong = 9000 + Math.random() * 14000;
                plan('w1:' + key, wrong, function () { botWrite(bot, 'log.append', 'guesses', { g: st.game, n: st.n, t: list[Math.floor(Math.random() * list.length)] }); });
                plan('w2:' + key, wrong + 5000, function () { botWrite(bot, 'log.append', 'guesses', { g: st.game, n: st.n, t: list[Math.floor(Math.random() * list.length)] }); });
                if (Math.random() < 0.8)
                    plan('ok:' + key, wrong + 11000 + Math.random() * 12000, function () { botWrite(bot, 'log.append', 'guesses', { g: st.game, n: st.n, h: st.hash }); });
                else s.botPlans['ok:' + key] = -1;
            });
        }
    };

    // Screens.
    var playerRows = function (st, scores) {
        var box = h('div', { 'class': 'bk-card' });
        var ids = st.order && st.phase !== 'lobby' ? st.order : st.players;
        ids.forEach(function (id) {
            var present = B.isBot(id) || id === s.own || !s.present ? true : s.present.indexOf(id) >= 0;
            var row = h('div', { 'class': 'bk-row' }, [UI.avatar({ id: id, name: nameOf(id), size: 'small', present: present }),
                h('span', { 'class': 'bk-grow', text: nameOf(id) })]);
            if (s.presence && s.present) row.appendChild(h('span', { 'class': 'bk-note', text: present ? t('в игре') : t('не в игре') }));
            if (scores) row.appendChild(h('span', { 'class': 'croc-score', text: String(scores[id] || 0) }));
            box.appendChild(row);
        });
        return box;
    };
    var chips = function (options, current, pickOne) {
        return h('div', { 'class': 'bk-chips' }, options.map(function (o) {
            return h('button', { 'class': 'bk-chip', 'aria-pressed': String(o.id === current), text: t(o.title),
                on: { click: function () { pickOne(o.id); update(true); } } });
        }));
    };
    var lobby = function (st) {
        var kids = [h('h1', { 'class': 'bk-title', text: t('Vuvurari') }),
            h('p', { 'class': 'bk-note', text: t('Один рисует слово, остальные угадывают.') })];
        if (s.solo) kids.push(h('p', { 'class': 'bk-note', text: t('С друзьями играют в чате: отправьте игру в чат.') }));
        else kids.push(chips([{ id: 'draw', title: 'Рисую' }, { id: 'show', title: 'Показываю' }], s.settings.mode,
            function (v) { s.settings.mode = v; }));
        kids.push(playerRows(st));
        kids.push(h('p', { 'class': 'bk-note', text: st.players.length >= 2 ? t('Игроков: {count}', { count: st.players.length }) : t('Нужно хотя бы два игрока') }));
        kids.push(chips([1, 2, 3].map(function (n) { return { id: n, title: n + ' ' + plural(n, 'круг', 'круга', 'кругов') }; }),
            s.settings.turns, function (v) { s.settings.turns = v; }));
        kids.push(chips(W.levels, s.settings.level, function (v) { s.settings.level = v; }));
        kids.push(chips([W.all].concat(W.themes), s.settings.theme, function (v) { s.settings.theme = v; }));
        var row = h('div', { 'class': 'bk-row' });
        if (st.players.indexOf(s.own) >= 0) row.appendChild(h('button', { 'class': 'bk-button', text: t('Выйти из игры'), on: { click: leave } }));
        if (!s.solo) row.appendChild(h('button', { 'class': 'bk-button', text: t('Попробовать с ботами'), on: { click: goSolo } }));
        kids.push(row);
        return kids;
    };
    var header = function (st, left, span) {
        var bar = h('div', { 'class': 'bk-bar' }, [h('span', { style: 'width:' + Math.max(0, Math.min(100, left / span * 100)) + '%' })]);
        return h('div', { 'class': 'bk-card' }, [h('div', { 'class': 'bk-row' }, [h('span', { 'class': 'bk-grow', text: t('Раунд {n} из {total}', { n: st.n + 1, total: st.total }) }),
            h('span', { 'class': 'croc-score', text: t('{seconds} с', { seconds: Math.max(0, Math.ceil(left)) }) })]), bar]);
    };
    var lastResult = function (st) {
        var r = st.rounds[st.rounds.length - 1];
        if (!r) return null;
        var text = r.passed ? t('Ход пропущен') : r.lost ? t('Раунд закрыт без рисующего')
            : t(r.skipped ? 'Слово пропущено: {word}' : 'Было слово: {word}', { word: r.word || '' });
        return h('p', { 'class': 'bk-note', text: text });
    };
    var choose = function (st) {
        var kids = [header(st, st.passAt - now(), G.PICK)];
        if (st.drawer === s.own) {
            var played = st.rounds.map(function (r) { return r.word || ''; });
            var words = G.pickWords(W.words(st.theme || 'all', st.level || 'normal'), played);
            kids.push(h('p', { text: t('Выберите слово') }));
            kids.push(h('div', { 'class': 'bk-chips' }, words.map(function (w) {
                return h('button', { 'class': 'bk-chip', text: w, on: { click: function () { pick(st, w); } } });
            })));
        } else {
            kids.push(h('div', { 'class': 'bk-row' }, [UI.avatar({ id: st.drawer, name: nameOf(st.drawer), present: true }),
                h('span', { 'class': 'bk-grow', text: t('{name} выбирает слово', { name: nameOf(st.drawer) }) })]));
            if (st.canPass) kids.push(h('button', { 'class': 'bk-button', text: t('Пропустить ход: {name}', { name: first(nameOf(st.drawer)) }),
                on: { click: function () { write('log.append', 'timeline', { k: 'pass', g: st.game, n: st.n }); } } }));
        }
        kids.push(lastResult(st));
        kids.push(playerRows(st, st.scores));
        return kids;
    };
    var paint = function (canvas, st) {
        var size = canvas.clientWidth * (window.devicePixelRatio || 1);
        if (canvas.width !== size) { canvas.width = size; canvas.height = size; }
        var ctx = canvas.getContext('2d');
        ctx.fillStyle = '#FFFFFF';
        ctx.fillRect(0, 0, size, size);
        var k = size / 1000;
        var lines = {};
        var order = [];
        var add = function (id, colour, width, points) {
            if (!lines[id]) { lines[id] = { c: colour, w: width, p: [] }; order.push(id); }
            lines[id].p = lines[id].p.concat(points);
        };
        st.strokes.forEach(function (e) { add(e.value.s, e.value.c, e.value.w, G.unpack(e.value.p)); });
        s.sent.forEach(function (c) { if (!st.strokes.some(function (e) { return e.value.s === c.s && e.value.i === c.i; })) add(c.s, c.c, c.w, c.points); });
        if (s.stroke) add(s.stroke.s, s.stroke.c, s.stroke.w, s.stroke.points);
        order.forEach(function (id) {
            var l = lines[id];
            ctx.strokeStyle = ctx.fillStyle = l.c === -1 ? '#FFFFFF' : (COLOURS[l.c] || COLOURS[0]);
            ctx.lineWidth = (l.c === -1 ? ERASER : (WIDTHS[l.w] || WIDTHS[1])) * k;
            ctx.lineCap = ctx.lineJoin = 'round';
            if (l.p.length === 1) {
                ctx.beginPath(); ctx.arc(l.p[0][0] * k, l.p[0][1] * k, ctx.lineWidth / 2, 0, 2 * Math.PI); ctx.fill();
                return;
            }
            ctx.beginPath();
            l.p.forEach(function (p, i) { if (i) ctx.lineTo(p[0] * k, p[1] * k); else ctx.moveTo(p[0] * k, p[1] * k); });
            ctx.stroke();
        });
    };
    var flush = function (st) {
        var st2 = s.stroke;
        if (!st2 || st2.points.length === 0) return;
        var chunk = { s: st2.s, i: st2.i, c: st2.c, w: st2.w, points: st2.points.slice() };
        s.sent.push(chunk);
        write('log.append', 'strokes', { g: st.game, n: st.n, s: chunk.s, i: chunk.i, c: chunk.c, w: chunk.w, p: G.pack(chunk.points) });
        var last = st2.points[st2.points.length - 1];
        st2.i += 1;
        st2.points = [last];
    };
    var drawing = function (canvas, st) {
        var at = function (e) {
            var r = canvas.getBoundingClientRect();
            return [(e.clientX - r.left) / r.width * 1000, (e.clientY - r.top) / r.height * 1000];
        };
        var timer = null;
        canvas.addEventListener('pointerdown', function (e) {
            canvas.setPointerCapture(e.pointerId);
            s.stroke = { s: ++s.nextStroke, i: 0, c: s.tool.eraser ? -1 : s.tool.colour, w: s.tool.eraser ? 3 : s.tool.width, points: [at(e)] };
            timer = setInterval(function () { flush(st); }, 250);
            paint(canvas, st);
        });
        canvas.addEventListener('pointermove', function (e) {
            if (!s.stroke) return;
            var p = at(e), q = s.stroke.points[s.stroke.points.length - 1];
            if (!q || Math.hypot(p[0] - q[0], p[1] - q[1]) >= 5) { s.stroke.points.push(p); paint(canvas, st); }
        });
        var up = function () { if (!s.stroke) return; clearInterval(timer); flush(st); s.stroke = null; };
        canvas.addEventListener('pointerup', up);
        canvas.addEventListener('pointercancel', up);
    };
    var tools = function (st) {
        var box = h('div', { 'class': 'croc-tools' });
        COLOURS.forEach(function (c, i) {
            box.appendChild(h('button', { 'class': 'croc-colour', style: 'background:' + c, 'aria-label': t(COLOUR_NAMES[i]), title: t(COLOUR_NAMES[i]),
                'aria-pressed': String(!s.tool.eraser && s.tool.colour === i), on: { click: function () { s.tool.colour = i; s.tool.eraser = false; update(true); } } }));
        });
        WIDTHS.forEach(function (w, i) {
            box.appendChild(h('button', { 'class': 'bk-chip', 'aria-pressed': String(!s.tool.eraser && s.tool.width === i), text: String(w),
                on: { click: function () { s.tool.width = i; s.tool.eraser = false; update(true); } } }));
        });
        box.appendChild(h('button', { 'class': 'bk-chip', 'aria-pressed': String(s.tool.eraser), text: t('Ластик'), on: { click: function () { s.tool.eraser = true; update(true); } } }));
        box.appendChild(h('button', { 'class': 'bk-chip', text: t('Отменить штрих'), on: { click: function () {
            var mine = st.strokes.map(function (e) { return e.value.s; });
            var last = mine[mine.length - 1];
            if (last !== undefined) write('log.append', 'timeline', { k: 'undo', g: st.game, n: st.n, s: last });
        } } }));
        box.appendChild(h('button', { 'class': 'bk-chip', text: t('Стереть'), on: { click: function () {
            var clear = function () { write('log.append', 'timeline', { k: 'clear', g: st.game, n: st.n }); };
            if (s.solo) return clear();
            call('ui.popup', { message: t('Стереть весь рисунок?'), buttons: [{ id: 'clear', text: t('Стереть рисунок'), type: 'destructive' },
                { id: 'cancel', text: t('Отмена'), type: 'cancel' }] }).then(function (id) { if (id === 'clear') clear(); }, function () {});
        } } }));
        box.appendChild(h('button', { 'class': 'bk-button bk-danger', text: t('Пропустить слово'), on: { click: function () {
            write('log.append', 'timeline', { k: 'end', g: st.game, n: st.n, word: localStorage.getItem(wordKey(st)) || '', skipped: true });
        } } }));
        return box;
    };
    var answers = function (st) {
        var box = h('div', { 'class': 'croc-answers', id: 'answers' });
        st.correct.forEach(function (id) { box.appendChild(h('span', { 'class': 'croc-right', text: t('{name} угадал(а)', { name: nameOf(id) }) })); });
        st.wrong.slice(-12).reverse().forEach(function (w) { box.appendChild(h('span', { text: nameOf(w.user) + ': ' + w.t })); });
        return box;
    };
    var round = function (st) {
        var drawer = st.drawer === s.own;
        var word = drawer ? localStorage.getItem(wordKey(st)) : null;
        var kids = [header(st, st.deadline - now(), G.ROUND)];
        if (st.mode === 'show') {
            if (drawer) {
                kids.push(h('div', { 'class': 'croc-big', text: word || '' }));
                kids.push(h('p', { 'class': 'bk-note', text: t('Покажите слово без слов и отметьте тех, кто угадал.') }));
                st.order.filter(function (id) { return id !== s.own; }).forEach(function (id) {
                    kids.push(h('button', { 'class': 'bk-button', disabled: st.correct.indexOf(id) >= 0, text: nameOf(id),
                        on: { click: function () { write('log.append', 'timeline', { k: 'mark', g: st.game, n: st.n, who: id }); } } }));
                });
                kids.push(h('button', { 'class': 'bk-button', text: t('Закончить раунд'), on: { click: function () {
                    write('log.append', 'timeline', { k: 'end', g: st.game, n: st.n, word: word || '' }); } } }));
                kids.push(h('button', { 'class': 'bk-button bk-danger', text: t('Пропустить слово'), on: { click: function () {
                    write('log.append', 'timeline', { k: 'end', g: st.game, n: st.n, word: word || '', skipped: true }); } } }));
            } else kids.push(h('p', { text: t('{name} показывает слово. Угадывайте вслух в видеочате.', { name: nameOf(st.drawer) }) }));
        } else {
            kids.push(h('div', { 'class': 'croc-word', text: drawer ? t('Рисуете: {word}', { word: word || '' }) : G.shown(st.shape || '', st.hints).join(' ') }));
            var canvas = h('canvas', { 'class': 'croc-paper', id: 'paper' });
            kids.push(canvas);
            if (drawer) { drawing(canvas, st); kids.push(tools(st)); }
            else if (st.correct.indexOf(s.own) < 0) {
                var input = h('input', { 'class': 'bk-input', id: 'guess', maxlength: '40', placeholder: t('Ваш ответ'), autocomplete: 'off' });
                var form = h('form', { on: { submit: function (e) { e.preventDefault(); guess(current, input); } } }, [input]);
                kids.push(form);
            }
            kids.push(answers(st));
            setTimeout(function () { paint(canvas, st); }, 0);
        }
        if (!drawer && st.canClose) kids.push(h('button', { 'class': 'bk-button', text: t('Закончить раунд без рисующего'), on: { click: function () {
            write('log.append', 'timeline', { k: 'end', g: st.game, n: st.n, lost: true }); } } }));
        kids.push(playerRows(st, st.scores));
        return kids;
    };
    var final = function (st) {
        var alone = st.winners.length === 1 && st.winners[0] === s.own;
        var kids = [h('h1', { 'class': 'bk-title', text: alone ? t('Вы победили!') : st.winners.length
            ? t('Победа: {names}', { names: st.winners.map(function (id) { return nameOf(id); }).join(', ') }) : t('Игра окончена') })];
        kids.push(lastResult(st));
        var table = h('div', { 'class': 'bk-card' });
        st.table.forEach(function (r) {
            table.appendChild(h('div', { 'class': 'bk-row' }, [h('span', { 'class': 'croc-score', text: r.place + '.' }),
                h('span', { 'class': 'bk-grow', text: nameOf(r.id) }), h('span', { 'class': 'croc-score', text: String(r.score) })]));
        });
        kids.push(table);
        kids.push(h('button', { 'class': 'bk-button', text: t('Изменить настройки'), on: { click: function () { s.editing = true; update(true); } } }));
        return kids;
    };

    var current = null;
    var update = function (force) {
        var st = G.derive(s.stores, now());
        if (s.editing && st.phase === 'final') st = { phase: 'lobby', players: st.players };
        current = st;
        bots(st);
        drawerDuties(st);
        card(st);
        learnNames(st);
        var joined = st.players.indexOf(s.own) >= 0;
        if (st.phase === 'lobby') {
            if (!joined) setMain(t('Играть'), true, join);
            else setMain(t('Начать игру'), st.players.length >= 2, function () { if (current.players.length >= 2) startGame(current); });
        } else if (st.phase === 'final') setMain(t('Ещё раз'), st.players.length >= 2, function () { if (current.players.length >= 2) startGame(current); });
        else setMain(null, false, null);
        var key = [st.phase, st.game, st.n, st.mode, st.drawer === s.own, st.canPass, st.canClose, st.correct && st.correct.indexOf(s.own) >= 0,
            JSON.stringify(st.phase === 'lobby' ? [st.players, s.present, s.names, s.settings] : [s.names, s.present])].join('|');
        var paper = document.getElementById('paper');
        if (!force && key === s.screenKey) {
            if (st.phase === 'round' && paper) {
                paint(paper, st);
                var old = document.getElementById('answers');
                if (old) old.replaceWith(answers(st));
            }
            if (st.phase === 'choose' || st.phase === 'round') {
                var left = st.phase === 'choose' ? st.passAt - now() : st.deadline - now();
                var span = st.phase === 'choose' ? G.PICK : G.ROUND;
                var head = app.querySelector('.bk-card');
                if (head) head.replaceWith(header(st, left, span));
            }
            return;
        }
        s.screenKey = key;
        var kids = st.phase === 'lobby' ? lobby(st) : st.phase === 'choose' ? choose(st) : st.phase === 'round' ? round(st) : final(st);
        var fb = fallbackMain();
        if (fb) kids.push(fb);
        app.replaceChildren.apply(app, kids.filter(Boolean));
    };
    setInterval(function () { if (current && (current.phase === 'choose' || current.phase === 'round')) update(); }, 1000);

    var goSolo = function () {
        s.solo = true;
        s.stores = empty();
        s.soloSeq = 0;
        s.screenKey = null;
        s.stores.players.slots[s.own] = { 'in': true, t: 1 };
        B.BOTS.forEach(function (b) { s.stores.players.slots[b.id] = { 'in': true, t: 2 }; });
        update(true);
    };

    var failedStart = function () {
        app.replaceChildren(h('h1', { 'class': 'bk-title', text: t('Игра не открылась') }),
            h('p', { 'class': 'bk-note', text: t('Проверьте связь и попробуйте ещё раз.') }),
            h('button', { 'class': 'bk-button', text: t('Повторить'), on: { click: start } }));
        quiet(call('app.ready'));
    };
    var start = function () {
        if (!brask) {
            speak(navigator.language);
            return UI.start().then(goSolo).catch(failedStart);
        }
        // The questions that do not depend on each other go out together: each answer is a trip
        // through the window. The snapshot waits for the listeners, so that no change falls between.
        var supports = function (name) { return call('app.supports', { name: name }).then(Boolean, function () { return false; }); };
        return Promise.all([UI.start(), call('user.get'), call('context.get').catch(function () { return { kind: 'chat' }; }),
            supports('card.set'), supports('context.present')]).then(function (r) {
            if (r[1]) speak(r[1].locale);
            s.own = r[1] && typeof r[1].id === 'string' ? r[1].id : 'me';
            if (r[1] && typeof r[1].name === 'string') s.names[s.own] = r[1].name;
            s.kind = r[2] && r[2].kind;
            return [r[3], r[4]];
        }).then(function (sup) {
            s.card = sup[0];
            s.presence = sup[1];
            if (!s.listened) {
                s.listened = true;
                brask.on('ui.mainButton.clicked', function () { if (mainAction) mainAction(); });
                brask.on('storage.changed', function (d) {
                    if (s.solo || !d || !Array.isArray(d.changes)) return;
                    // A reader left behind the kept history, or data erased, starts again from a snapshot.
                    if (d.changes.some(function (c) { return c && c.op === 'reset'; })) quiet(load());
                    else apply(d.changes);
                });
                brask.on('storage.reset', function () { if (!s.solo) quiet(load()); });
                if (s.presence) brask.on('context.presence', function (d) { if (d && Array.isArray(d.ids)) { s.present = d.ids; update(); } });
            }
            if (s.kind !== 'chat') { goSolo(); return; }
            s.solo = false;
            if (s.presence) quiet(call('context.present')).then(function (r) { if (r && Array.isArray(r.ids)) { s.present = r.ids; update(); } });
            return load();
        }).then(function () { quiet(call('app.ready')); }).catch(failedStart);
    };
    start();
})();
