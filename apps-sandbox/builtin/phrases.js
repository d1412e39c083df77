// The game's own texts in the user's language: written in Russian, given in English from this table.
(function (root) {
    'use strict';
    var ENGLISH = {
        'Vuvurari': 'Crocodile',
        'Один рисует слово, остальные угадывают.': 'One draws a word, the others guess it.',
        'С друзьями играют в чате: отправьте игру в чат.': 'Friends play in a chat: send the game to a chat.',
        'Рисую': 'I draw',
        'Показываю': 'I act out',
        'Игроков: {count}': 'Players: {count}',
        'Нужно хотя бы два игрока': 'At least two players are needed',
        'круг': 'round',
        'круга': 'rounds',
        'кругов': 'rounds',
        'Выйти из игры': 'Leave the game',
        'Попробовать с ботами': 'Try with bots',
        'Играть': 'Play',
        'Начать игру': 'Start the game',
        'Ещё раз': 'Play again',
        'Изменить настройки': 'Change settings',
        'Игрок': 'Player',
        'Вы': 'You',
        'вы': 'you',
        'Бот {name}': 'Bot {name}',
        'Ёжик': 'Hedgehog',
        'Сова': 'Owl',
        'в игре': 'in the game',
        'не в игре': 'not in the game',
        'Раунд {n} из {total}': 'Round {n} of {total}',
        '{seconds} с': '{seconds} s',
        'Собираем игроков · {count}': 'Gathering players · {count}',
        'Раунд {n} из {total} · выбирает {name}': 'Round {n} of {total} · picking: {name}',
        'Раунд {n} из {total} · рисует {name}': 'Round {n} of {total} · drawing: {name}',
        'Раунд {n} из {total} · показывает {name}': 'Round {n} of {total} · acting: {name}',
        'Победили: {names} · {score} очк.': 'Winners: {names} · {score} pts',
        'Победа: {names} · {score} очк.': 'Victory: {names} · {score} pts',
        'Игра окончена': 'Game over',
        'Ход пропущен': 'Turn skipped',
        'Раунд закрыт без рисующего': 'Round closed without the drawer',
        'Слово пропущено: {word}': 'Word skipped: {word}',
        'Было слово: {word}': 'The word was: {word}',
        'Выберите слово': 'Pick a word',
        '{name} выбирает слово': '{name} is picking a word',
        'Пропустить ход: {name}': 'Skip the turn: {name}',
        'Рисуете: {word}': 'You draw: {word}',
        'Ваш ответ': 'Your answer',
        '{name} угадал(а)': '{name} guessed it',
        'Покажите слово без слов и отметьте тех, кто угадал.': 'Act out the word without words and mark those who guessed it.',
        '{name} показывает слово. Угадывайте вслух в видеочате.': '{name} is acting out the word. Guess aloud in the video chat.',
        'Закончить раунд': 'End the round',
        'Закончить раунд без рисующего': 'End the round without the drawer',
        'Пропустить слово': 'Skip the word',
        'Ластик': 'Eraser',
        'Отменить штрих': 'Undo stroke',
        'Стереть': 'Clear',
        'Стереть весь рисунок?': 'Clear the whole drawing?',
        'Стереть рисунок': 'Clear the drawing',
        'Отмена': 'Cancel',
        'Чёрный': 'Black',
        'Красный': 'Red',
        'Оранжевый': 'Orange',
        'Жёлтый': 'Yellow',
        'Зелёный': 'Green',
        'Синий': 'Blue',
        'Фиолетовый': 'Purple',
        'Коричневый': 'Brown',
        'Вы победили!': 'You won!',
        'Победа: {names}': 'Victory: {names}',
        'Игра не открылась': 'The game did not open',
        'Проверьте связь и попробуйте ещё раз.': 'Check the connection and try again.',
        'Повторить': 'Retry',
        'Место в этой игре закончилось. Отправьте «Vuvurari» в чат заново, чтобы играть дальше.':
            'This game is out of room. Send “Crocodile” to the chat again to play on.',
        'В этом чате вы не можете играть.': 'You cannot play in this chat.',
        'Не получилось. Проверьте связь и попробуйте ещё раз.': 'That did not work. Check the connection and try again.',
        'Животные': 'Animals',
        'Еда': 'Food',
        'Предметы': 'Things',
        'Природа': 'Nature',
        'Профессии': 'Jobs',
        'Спорт и отдых': 'Sports and leisure',
        'Простые': 'Easy',
        'Обычные': 'Normal',
        'Сложные': 'Hard',
        'Все': 'All'
    };
    Object.freeze(ENGLISH);
    var english = false;
    // An "en" locale ("en", "en-GB") speaks English; any other, or none, Russian.
    var use = function (locale) {
        english = typeof locale === 'string' && /^en(?:$|[-_])/i.test(locale);
        return english ? 'en' : 'ru';
    };
    // The text in the language in use, with each "{name}" filled from `values`.
    var t = function (text, values) {
        var out = english && Object.prototype.hasOwnProperty.call(ENGLISH, text) ? ENGLISH[text] : text;
        return out.replace(/\{(\w+)\}/g, function (all, name) {
            return values && Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : all;
        });
    };
    var api = Object.freeze({ ENGLISH: ENGLISH, use: use, t: t, english: function () { return english; } });
    if (typeof module === 'object' && module.exports) module.exports = api;
    else root.CrocodilePhrases = api;
})(typeof window !== 'undefined' ? window : this);
