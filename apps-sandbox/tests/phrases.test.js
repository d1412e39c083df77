// The built-in game's texts: every Russian text of its pages has its English row, run by node's test runner.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const P = require('../builtin/phrases.js');
const W = require('../builtin/words.js');
const B = require('../builtin/bots.js');

const cyrillic = /[\u0400-\u04FF]/;
const placeholders = (text) => (text.match(/\{\w+\}/g) || []).sort();

test('every Russian literal of the page script has an English row', () => {
    const source = fs.readFileSync(path.join(__dirname, '../builtin/app.js'), 'utf8');
    const missing = [];
    for (const m of source.matchAll(/'((?:[^'\\]|\\.)*)'/g))
        if (cyrillic.test(m[1]) && !(m[1] in P.ENGLISH)) missing.push(m[1]);
    // The shown titles of the word list and the bots' names are texts too; the words are not.
    for (const item of [W.all].concat(W.themes, W.levels)) if (!(item.title in P.ENGLISH)) missing.push(item.title);
    for (const bot of B.BOTS) if (!(bot.name in P.ENGLISH)) missing.push(bot.name);
    assert.deepStrictEqual(missing, []);
});

test('English rows keep their placeholders and no Russian letter', () => {
    for (const [russian, english] of Object.entries(P.ENGLISH)) {
        assert.deepStrictEqual(placeholders(english), placeholders(russian), russian);
        assert.ok(!cyrillic.test(english), english);
    }
});

test('the locale picks the language and the values fill in once', () => {
    const cases = [
        { locale: 'en', lang: 'en', text: 'Round 2 of 3' },
        { locale: 'en-GB', lang: 'en', text: 'Round 2 of 3' },
        { locale: 'EN_us', lang: 'en', text: 'Round 2 of 3' },
        { locale: 'ru', lang: 'ru', text: 'Раунд 2 из 3' },
        { locale: 'enx', lang: 'ru', text: 'Раунд 2 из 3' },
        { locale: undefined, lang: 'ru', text: 'Раунд 2 из 3' },
        { locale: 7, lang: 'ru', text: 'Раунд 2 из 3' },
    ];
    for (const c of cases) {
        assert.strictEqual(P.use(c.locale), c.lang, String(c.locale));
        assert.strictEqual(P.t('Раунд {n} из {total}', { n: 2, total: 3 }), c.text, String(c.locale));
    }
    P.use('en');
    // A value that looks like a placeholder stays as it is; a missing value leaves its placeholder.
    assert.strictEqual(P.t('{name} выбирает слово', { name: '{word}' }), '{word} is picking a word');
    assert.strictEqual(P.t('Было слово: {word}', {}), 'The word was: {word}');
    assert.strictEqual(P.t('кот'), 'кот');
    P.use('ru');
});
