// The bots of a solo game: a hedgehog and an owl who draw fixed pictures and guess.
(function (root) {
    'use strict';
    var BOTS = [{ id: 'bot-hedgehog', name: 'Ёжик' }, { id: 'bot-owl', name: 'Сова' }];
    var circle = function (cx, cy, r) {
        var out = [];
        for (var a = 0; a <= 360; a += 30) out.push([cx + r * Math.cos(a * Math.PI / 180), cy + r * Math.sin(a * Math.PI / 180)]);
        return out;
    };
    // Each word as strokes of [x, y] points on the 1000-unit paper, with a colour index.
    var DRAWINGS = {
        'солнце': [[3, circle(500, 500, 180)], [3, [[500, 250], [500, 120]]], [3, [[500, 750], [500, 880]]], [3, [[250, 500], [120, 500]]], [3, [[750, 500], [880, 500]]]],
        'дом': [[0, [[250, 800], [250, 450], [750, 450], [750, 800], [250, 800]]], [1, [[200, 470], [500, 200], [800, 470]]], [5, [[420, 800], [420, 620], [580, 620], [580, 800]]]],
        'рыба': [[5, [[200, 500], [400, 350], [650, 500], [400, 650], [200, 500]]], [5, [[650, 500], [800, 380], [800, 620], [650, 500]]], [0, circle(300, 480, 15)]],
        'ёлка': [[4, [[500, 150], [300, 450], [700, 450], [500, 150]]], [4, [[500, 350], [250, 700], [750, 700], [500, 350]]], [7, [[460, 700], [460, 850], [540, 850], [540, 700]]]],
        'машина': [[1, [[150, 600], [150, 480], [300, 480], [380, 350], [650, 350], [730, 480], [850, 480], [850, 600], [150, 600]]], [0, circle(300, 620, 60)], [0, circle(700, 620, 60)]],
        'кот': [[2, circle(500, 550, 200)], [2, [[340, 420], [330, 250], [450, 360]]], [2, [[550, 360], [670, 250], [660, 420]]], [0, [[430, 520], [440, 530]]], [0, [[560, 520], [570, 530]]]],
        'гриб': [[1, [[200, 450], [500, 200], [800, 450], [200, 450]]], [7, [[430, 450], [430, 800], [570, 800], [570, 450]]]],
        'снеговик': [[5, circle(500, 720, 170)], [5, circle(500, 440, 120)], [5, circle(500, 240, 80)], [2, [[500, 240], [600, 260]]]]
    };
    var WORDS = Object.keys(DRAWINGS);
    var api = Object.freeze({ BOTS: BOTS, WORDS: WORDS, drawing: function (word) { return DRAWINGS[word] || []; },
        isBot: function (id) { return id === 'bot-hedgehog' || id === 'bot-owl'; },
        nameOf: function (id) { var b = BOTS.filter(function (x) { return x.id === id; })[0]; return b ? b.name : null; } });
    if (typeof module === 'object' && module.exports) module.exports = api;
    else root.CrocodileBots = api;
})(typeof window !== 'undefined' ? window : this);
