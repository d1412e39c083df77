// The built-in game's rules, run by node's test runner.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const G = require('../builtin/game.js');

// Storages as the back-end's snapshot gives them; entries numbered in order from 1.
const world = () => {
    let next = 1;
    const stores = { players: { slots: {} }, timeline: { entries: [] }, guesses: { entries: [] }, strokes: { entries: [] } };
    const add = (store, user, value, at) => {
        const entry = { entry: next++, user, value, at, retracted: false };
        stores[store].entries.push(entry);
        return entry.entry;
    };
    return { stores, add };
};

// A game of `order` started at second 1000; returns its id.
const start = (w, order, extra = {}) => w.add('timeline', order[0], Object.assign({ k: 'game', mode: 'draw', turns: 1, order }, extra), 1000);

const open = (w, g, n, drawer, word, at) => {
    const salt = 'abc';
    w.add('timeline', drawer, { k: 'round', g, n, salt, hash: G.hashOf(salt, word), shape: G.shapeOf(word) }, at);
    return G.hashOf(salt, word);
};

test('words match without case or ё and keep their shape', () => {
    assert.strictEqual(G.normalise('Ёлка-2!'), 'елка2');
    assert.strictEqual(G.hashOf('s', 'ЁЛКА'), G.hashOf('s', 'елка'));
    assert.notStrictEqual(G.hashOf('s', 'елка'), G.hashOf('t', 'елка'));
    assert.strictEqual(G.shapeOf('ёж морской-1'), '__ _______-_');
    assert.strictEqual(G.cyrb53('a', 0), 7929297801672961);
});

test('a game needs two players and at most thirty rounds', () => {
    const cases = [
        { order: ['a'], turns: 1, phase: 'lobby' },
        { order: ['a', 'a', 'b'], turns: 5, total: 6 },
        { order: Array.from({ length: 11 }, (_, i) => 'p' + i), turns: 3, total: 30 },
        { order: ['a', 'b', 'c'], turns: undefined, total: 3 },
    ];
    for (const c of cases) {
        const w = world();
        start(w, c.order, { turns: c.turns });
        const s = G.derive(w.stores, 1001);
        if (c.phase) assert.strictEqual(s.phase, c.phase);
        else {
            assert.strictEqual(s.phase, 'choose');
            assert.strictEqual(s.total, c.total);
        }
    }
});

test('players join by time of joining', () => {
    const w = world();
    w.stores.players.slots = { b: { in: true, t: 5 }, a: { in: true, t: 5 }, c: { in: true }, d: { in: false, t: 1 }, '': { in: true } };
    assert.deepStrictEqual(G.derive(w.stores, 0).players, ['c', 'a', 'b']);
});

test('a turn passes only after the time to pick', () => {
    const w = world();
    const g = start(w, ['a', 'b']);
    w.add('timeline', 'b', { k: 'pass', g, n: 0 }, 1024);
    let s = G.derive(w.stores, 1024);
    assert.strictEqual(s.phase, 'choose');
    assert.strictEqual(s.canPass, false);
    w.add('timeline', 'b', { k: 'pass', g, n: 0 }, 1025);
    s = G.derive(w.stores, 1025);
    assert.strictEqual(s.phase, 'choose');
    assert.strictEqual(s.n, 1);
    assert.strictEqual(s.drawer, 'b');
    assert.strictEqual(s.rounds[0].passed, true);
});

test('guesses count from the opening to the closing and score by rank', () => {
    const w = world();
    const g = start(w, ['a', 'b', 'c', 'd']);
    const hash = open(w, g, 0, 'a', 'кот', 1010);
    w.add('guesses', 'b', { g, n: 0, t: 'пёс' }, 1011);
    w.add('guesses', 'c', { g, n: 0, h: hash }, 1012);
    w.add('guesses', 'b', { g, n: 0, h: hash }, 1013);
    w.add('guesses', 'c', { g, n: 0, t: 'after right' }, 1014);
    let s = G.derive(w.stores, 1015);
    assert.strictEqual(s.phase, 'round');
    assert.deepStrictEqual(s.correct, ['c', 'b']);
    assert.deepStrictEqual(s.wrong, [{ user: 'b', t: 'пёс' }]);
    assert.strictEqual(s.deadline, 1070);
    w.add('timeline', 'a', { k: 'end', g, n: 0, word: 'кот' }, 1016);
    w.add('guesses', 'd', { g, n: 0, h: hash }, 1017);
    s = G.derive(w.stores, 1017);
    assert.strictEqual(s.phase, 'choose');
    assert.deepStrictEqual(s.rounds[0].correct, ['c', 'b']);
    assert.deepStrictEqual(s.scores, { a: 4, b: 8, c: 10, d: 0 });
});

test('only a late lost end closes a round for another player', () => {
    const w = world();
    const g = start(w, ['a', 'b']);
    open(w, g, 0, 'a', 'дом', 1010);
    w.add('timeline', 'b', { k: 'end', g, n: 0, lost: true }, 1079);
    assert.strictEqual(G.derive(w.stores, 1079).phase, 'round');
    assert.strictEqual(G.derive(w.stores, 1080).canClose, true);
    w.add('timeline', 'b', { k: 'end', g, n: 0, lost: true }, 1080);
    const s = G.derive(w.stores, 1080);
    assert.strictEqual(s.phase, 'choose');
    assert.strictEqual(s.rounds[0].lost, true);
});

test('clear and undo hide strokes for everyone', () => {
    const w = world();
    const g = start(w, ['a', 'b']);
    open(w, g, 0, 'a', 'дом', 1010);
    w.add('strokes', 'a', { g, n: 0, s: 1, i: 0, c: 0, w: 1, p: 'AAAA' }, 1011);
    w.add('timeline', 'a', { k: 'clear', g, n: 0 }, 1012);
    w.add('strokes', 'a', { g, n: 0, s: 2, i: 0, c: 0, w: 1, p: 'AAAA' }, 1013);
    w.add('strokes', 'a', { g, n: 0, s: 2, i: 1, c: 0, w: 1, p: 'AAAA' }, 1013);
    w.add('strokes', 'a', { g, n: 0, s: 3, i: 0, c: 0, w: 1, p: 'AAAA' }, 1014);
    w.add('strokes', 'b', { g, n: 0, s: 4, i: 0, c: 0, w: 1, p: 'AAAA' }, 1014);
    w.add('timeline', 'a', { k: 'undo', g, n: 0, s: 2 }, 1015);
    assert.deepStrictEqual(G.derive(w.stores, 1016).strokes.map((e) => e.value.s), [3]);
});

test('the final names no winner when nobody scored', () => {
    const w = world();
    const g = start(w, ['a', 'b']);
    open(w, g, 0, 'a', 'дом', 1010);
    w.add('timeline', 'a', { k: 'end', g, n: 0, word: 'дом', skipped: true }, 1020);
    open(w, g, 1, 'b', 'кот', 1021);
    w.add('timeline', 'b', { k: 'end', g, n: 1, word: 'кот' }, 1030);
    const s = G.derive(w.stores, 1031);
    assert.strictEqual(s.phase, 'final');
    assert.deepStrictEqual(s.winners, []);
    assert.deepStrictEqual(s.table.map((r) => r.place), [1, 1]);
    assert.strictEqual(s.rounds[0].skipped, true);
});

test('two pages of the same storages derive the same game', () => {
    const w = world();
    const g = start(w, ['a', 'b', 'c']);
    const hash = open(w, g, 0, 'a', 'рыба', 1010);
    w.add('guesses', 'c', { g, n: 0, h: hash }, 1011);
    const copy = JSON.parse(JSON.stringify(w.stores));
    assert.deepStrictEqual(G.derive(copy, 1012), G.derive(w.stores, 1012));
});

test('hints keep at least two letters hidden', () => {
    const order = () => 0;
    assert.strictEqual(G.hintPosition('___', [], order), 0);
    assert.strictEqual(G.hintPosition('___', [{ i: 0, c: 'к' }], order), null);
    assert.strictEqual(G.hintPosition('__', [], order), null);
    assert.deepStrictEqual(G.shown('_ _', [{ i: 2, c: 'я' }]), ['_', ' ', 'я']);
});

test('words to pick are fresh and different', () => {
    const picked = G.pickWords(['кот', 'Кот', 'дом', 'ёж', 'еж', 'рыба'], ['дом'], () => 0);
    assert.strictEqual(picked.length, 3);
    assert.ok(!picked.includes('дом'));
    assert.strictEqual(new Set(picked.map(G.normalise)).size, 3);
});

test('points pack into four letters and skip what lies outside', () => {
    assert.strictEqual(G.pack([[0, 0], [999.6, -5], [64, 65]]), 'AAAAPnAABABB');
    assert.deepStrictEqual(G.unpack('AAAAPnAABABB' + '____'), [[0, 0], [999, 0], [64, 65]]);
    assert.strictEqual(G.canGuess(1000, 300), false);
    assert.strictEqual(G.canGuess(1100, 300), true);
});
