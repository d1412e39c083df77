// The rules of the game: pure functions over the shared storages, so that every page derives the
// same lobby, rounds, scores and end from the same logs. No page owns the game.
(function (root) {
    'use strict';

    var ROUND = 60;          // seconds a round lasts
    var HINTS = [30, 45];    // seconds into a round when the drawer opens a letter
    var PICK = 25;           // seconds to pick a word before the others may pass the turn
    var GRACE = 10;          // seconds after the round's time before the others may close it
    var POINTS = [10, 8, 6, 5, 4, 3, 2];
    var MAX_ROUNDS = 30;
    var GUESS_CHARS = 40;
    var GUESS_GAP_MS = 800;
    var ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

    var chars = function (text) { return Array.from(String(text)); };
    var isLetter = function (c) { return /^[a-zA-Zа-яА-ЯёЁ0-9]$/.test(c); };

    var normalise = function (word) {
        return String(word).toLowerCase().replace(/ё/g, 'е').replace(/[^a-zа-я0-9]/g, '');
    };

    // The published 53-bit cyrb53 hash.
    var cyrb53 = function (str, seed) {
        seed = seed || 0;
        var h1 = 0xdeadbeef ^ seed, h2 = 0x41c6ce57 ^ seed;
        for (var i = 0, ch; i < str.length; i++) {
            ch = str.charCodeAt(i);
            h1 = Math.imul(h1 ^ ch, 2654435761);
            h2 = Math.imul(h2 ^ ch, 1597334677);
        }
        h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
        h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
        h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
        h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
        return 4294967296 * (2097151 & h2) + (h1 >>> 0);
    };

    var hashOf = function (salt, word) { return cyrb53(salt + ':' + normalise(word), 0).toString(36); };
    var newSalt = function (random) { return (random || Math.random)().toString(36).split('.')[1].slice(0, 8) || '0'; };
    var shapeOf = function (word) { return chars(word).map(function (c) { return isLetter(c) ? '_' : c; }).join(''); };

    // Only entries that are not retracted and hold an object count.
    var live = function (store) {
        var entries = store && Array.isArray(store.entries) ? store.entries : [];
        return entries.filter(function (e) {
            return e && !e.retracted && e.value !== null && typeof e.value === 'object' && !Array.isArray(e.value);
        });
    };
    var validId = function (id) { return typeof id === 'string' && chars(id).length >= 1 && chars(id).length <= 64; };
    var num = function (v) { return typeof v === 'number' && isFinite(v) ? v : 0; };

    var players = function (stores) {
        var slots = stores && stores.players && stores.players.slots ? stores.players.slots : {};
        return Object.keys(slots).filter(function (id) {
            var v = slots[id];
            return validId(id) && v && typeof v === 'object' && v['in'] === true;
        }).sort(function (a, b) {
            var d = num(slots[a].t) - num(slots[b].t);
            return d !== 0 ? d : (a < b ? -1 : a > b ? 1 : 0);
        });
    };

    var rank = function (scores, order) {
        var ids = order.slice().sort(function (a, b) { return scores[b] - scores[a]; });
        return ids.map(function (id) {
            var above = ids.filter(function (o) { return scores[o] > scores[id]; }).length;
            return { id: id, score: scores[id], place: above + 1 };
        });
    };

    // The state of the game at time `now` (Unix seconds on the corrected clock).
    var derive = function (stores, now) {
        var joined = players(stores);
        var timeline = live(stores && stores.timeline);
        var guesses = live(stores && stores.guesses);
        var strokes = live(stores && stores.strokes);
        var game = null;
        timeline.forEach(function (e) {
            var v = e.value;
            if (v.k === 'game' && (v.mode === 'draw' || v.mode === 'show') && Array.isArray(v.order)) game = e;
        });
        if (!game) return { phase: 'lobby', players: joined };
        var g = game.entry;
        var order = [];
        game.value.order.forEach(function (id) { if (validId(id) && order.indexOf(id) < 0) order.push(id); });
        var turns = typeof game.value.turns === 'number' ? Math.min(3, Math.max(1, Math.floor(game.value.turns))) : 1;
        var total = Math.min(MAX_ROUNDS, order.length * turns);
        if (order.length < 2) return { phase: 'lobby', players: joined, game: g };
        var mode = game.value.mode;
        var mine = timeline.filter(function (e) { return e.value.g === g && e.entry > g; });
        var ownGuesses = guesses.filter(function (e) { return e.value.g === g; });
        var scores = {};
        order.forEach(function (id) { scores[id] = 0; });
        var since = num(game.at);
        var rounds = [];
        var base = { players: joined, game: g, mode: mode, order: order, total: total, turns: turns,
            level: game.value.level, theme: game.value.theme, rounds: rounds, scores: scores };
        var make = function (extra) {
            var out = {};
            Object.keys(base).forEach(function (k) { out[k] = base[k]; });
            Object.keys(extra).forEach(function (k) { out[k] = extra[k]; });
            return out;
        };
        for (var n = 0; n < total; n++) {
            var drawer = order[n % order.length];
            var es = mine.filter(function (e) { return e.value.n === n; });
            var opened = es.filter(function (e) {
                return e.value.k === 'round' && e.user === drawer && typeof e.value.hash === 'string';
            })[0];
            if (!opened) {
                var from = since;
                var passed = es.filter(function (e) { return e.value.k === 'pass' && num(e.at) >= from + PICK; })[0];
                if (passed) {
                    rounds.push({ n: n, drawer: drawer, passed: true, correct: [] });
                    since = num(passed.at);
                    continue;
                }
                return make({ phase: 'choose', n: n, drawer: drawer, since: since, passAt: since + PICK,
                    canPass: now >= since + PICK });
            }
            var openAt = num(opened.at);
            var closing = es.filter(function (e) {
                return e.value.k === 'end' && e.entry > opened.entry &&
                    (e.user === drawer || (e.value.lost === true && num(e.at) >= openAt + ROUND + GRACE));
            })[0];
            var until = closing ? closing.entry : Infinity;
            var before = function (e) { return e.user === drawer && e.entry < until; };
            var hints = es.filter(function (e) {
                return e.value.k === 'hint' && before(e) && Number.isInteger(e.value.i) &&
                    typeof e.value.c === 'string' && chars(e.value.c).length === 1;
            }).map(function (e) { return { i: e.value.i, c: e.value.c }; });
            var lastClear = -Infinity;
            var undone = {};
            es.forEach(function (e) {
                if (!before(e)) return;
                if (e.value.k === 'clear') lastClear = Math.max(lastClear, e.entry);
                if (e.value.k === 'undo') undone[e.value.s] = true;
            });
            var drawn = strokes.filter(function (e) {
                return e.value.g === g && e.value.n === n && e.user === drawer && e.entry > lastClear &&
                    e.entry < until && !undone[e.value.s];
            });
            var correct = [];
            var wrong = [];
            if (mode === 'draw') {
                ownGuesses.forEach(function (e) {
                    if (e.value.n !== n || e.user === drawer || e.entry <= opened.entry || e.entry >= until) return;
                    if (correct.indexOf(e.user) >= 0) return;
                    if (e.value.h === opened.value.hash) correct.push(e.user);
                    else if (typeof e.value.t === 'string') wrong.push({ user: e.user, t: chars(e.value.t).slice(0, GUESS_CHARS).join('') });
                });
            } else {
                es.forEach(function (e) {
                    var who = e.value.who;
                    if (e.value.k === 'mark' && before(e) && order.indexOf(who) >= 0 && who !== drawer &&
                        correct.indexOf(who) < 0) correct.push(who);
                });
            }
            correct.forEach(function (id, i) { if (id in scores) scores[id] += i < POINTS.length ? POINTS[i] : 1; });
            scores[drawer] += 2 * correct.length;
            if (!closing) {
                return make({ phase: 'round', n: n, drawer: drawer, opened: opened.entry, openAt: openAt,
                    salt: opened.value.salt, hash: opened.value.hash, shape: opened.value.shape,
                    deadline: openAt + ROUND, closeAt: openAt + ROUND + GRACE, canClose: now >= openAt + ROUND + GRACE,
                    hints: hints, strokes: drawn, correct: correct, wrong: wrong });
            }
            rounds.push({ n: n, drawer: drawer, word: closing.value.word, skipped: closing.value.skipped === true,
                lost: closing.user !== drawer, correct: correct });
            since = num(closing.at);
        }
        var best = Math.max.apply(null, order.map(function (id) { return scores[id]; }));
        return make({ phase: 'final', winners: best > 0 ? order.filter(function (id) { return scores[id] === best; }) : [],
            table: rank(scores, order) });
    };

    // Three different words of the list not yet played in this game (the whole list when fewer remain).
    var pickWords = function (list, played, random) {
        random = random || Math.random;
        var used = played.map(normalise);
        var fresh = list.filter(function (w) { return used.indexOf(normalise(w)) < 0; });
        var pool = (fresh.length >= 3 ? fresh : list).slice();
        var out = [];
        for (var i = 0; i < pool.length && out.length < 3; i++) {
            var j = i + Math.floor(random() * (pool.length - i));
            var t = pool[i]; pool[i] = pool[j]; pool[j] = t;
            if (out.map(normalise).indexOf(normalise(pool[i])) < 0) out.push(pool[i]);
        }
        return out;
    };

    // A random position of a hidden letter to open; none while two or fewer stay hidden.
    var hintPosition = function (shape, hints, random) {
        var open = hints.map(function (h) { return h.i; });
        var hidden = [];
        chars(shape).forEach(function (c, i) { if (c === '_' && open.indexOf(i) < 0) hidden.push(i); });
        if (hidden.length <= 2) return null;
        return hidden[Math.floor((random || Math.random)() * hidden.length)];
    };

    // The shape with the opened letters in place, spaced for reading.
    var shown = function (shape, hints) {
        var out = chars(shape);
        hints.forEach(function (h) { if (out[h.i] === '_') out[h.i] = h.c; });
        return out;
    };

    var pack = function (points) {
        return points.map(function (p) {
            return [p[0], p[1]].map(function (v) {
                v = Math.min(999, Math.max(0, Math.round(v)));
                return ALPHABET[Math.floor(v / 64)] + ALPHABET[v % 64];
            }).join('');
        }).join('');
    };
    var unpack = function (text) {
        var out = [];
        var value = function (i) { return ALPHABET.indexOf(text[i]) * 64 + ALPHABET.indexOf(text[i + 1]); };
        for (var i = 0; i + 3 < String(text).length; i += 4) {
            var x = value(i), y = value(i + 2);
            if (x >= 0 && x <= 999 && y >= 0 && y <= 999) out.push([x, y]);
        }
        return out;
    };

    var canGuess = function (now, previous) { return previous === null || previous === undefined || now - previous >= GUESS_GAP_MS; };

    var api = Object.freeze({ ROUND: ROUND, HINTS: HINTS, PICK: PICK, GRACE: GRACE, POINTS: POINTS,
        GUESS_CHARS: GUESS_CHARS, normalise: normalise, cyrb53: cyrb53, hashOf: hashOf, newSalt: newSalt,
        shapeOf: shapeOf, derive: derive, players: players, pickWords: pickWords, hintPosition: hintPosition,
        shown: shown, pack: pack, unpack: unpack, canGuess: canGuess });
    if (typeof module === 'object' && module.exports) module.exports = api;
    else root.CrocodileGame = api;
})(typeof window !== 'undefined' ? window : this);
