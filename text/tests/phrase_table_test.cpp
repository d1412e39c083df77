// The shipped phrase table, and the sweep that checks every translated literal of the sources is in it.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "text/i18n.hpp"

namespace wemb::i18n {
namespace {

struct Row {
    std::string russian;
    std::string english;
};

std::vector<Row> shipped_rows() {
    std::vector<Row> rows;
    std::istringstream lines{std::string(phrase_table())};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto tab = line.find('\t');
        rows.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return rows;
}

// The names of the "{name}" and "{name:format}" placeholders; doubled braces are no placeholder.
std::set<std::string> placeholders(const std::string &text) {
    std::set<std::string> names;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '{') {
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '{') {
            ++at;
            continue;
        }
        const auto close = text.find('}', at);
        if (close == std::string::npos) {
            break;
        }
        const std::string inside = text.substr(at + 1, close - at - 1);
        names.insert(inside.substr(0, inside.find(':')));
        at = close;
    }
    return names;
}

bool has_cyrillic(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        UErrorCode status = U_ZERO_ERROR;
        if (c >= 0 && uscript_getScript(c, &status) == USCRIPT_CYRILLIC) {
            return true;
        }
    }
    return false;
}

TEST(ShippedTable, TwoCommentLinesThenSortedDistinctPairsWithoutEscapes) {
    const std::string_view table = phrase_table();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back(), '\n');
    EXPECT_EQ(table.find('\r'), std::string_view::npos);
    EXPECT_EQ(table.find('\\'), std::string_view::npos);
    std::size_t comments = 0;
    for (std::size_t at = 0; at < table.size() && table[at] == '#'; at = table.find('\n', at) + 1) {
        ++comments;
    }
    EXPECT_EQ(comments, 2u);

    const auto rows = shipped_rows();
    EXPECT_EQ(rows.size(), 1757u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].english.find_first_not_of(' '), std::string::npos) << rows[i].russian;
        EXPECT_EQ(rows[i].english.find('\t'), std::string::npos) << rows[i].russian;
        if (i > 0) {
            // std::string compares bytes, and UTF-8 byte order is code point order.
            EXPECT_LT(rows[i - 1].russian, rows[i].russian) << "row " << i;
        }
    }
    EXPECT_EQ(english().size(), rows.size());
}

TEST(ShippedTable, EveryRowIsEnglishWithTheSamePlaceholders) {
    for (const auto &row : shipped_rows()) {
        EXPECT_EQ(placeholders(row.russian), placeholders(row.english)) << row.russian;
        // The one row that names two Russian letters keeps them.
        if (row.russian.find("«ё» и «е»") == std::string::npos) {
            EXPECT_FALSE(has_cyrillic(row.english)) << row.russian << " -> " << row.english;
        }
        const auto found = english().find(row.russian);
        ASSERT_NE(found, english().end()) << row.russian;
        EXPECT_EQ(found->second, row.english);
    }
}

TEST(ShippedTable, RowsOtherTextsRelyOn) {
    const std::pair<const char *, const char *> fixed[] = {
        {" и ", " and "},
        {"до ", "until "},
        {" · без звука", " · silent"},
        {" · в архиве", " · archived"},
        {" · закрыта", " · closed"},
        {"Как в системе", "As the System"},
        {"вчера", "yesterday"},
        {"Сегодня", "Today"},
        {"Вчера", "Yesterday"},
        {"Завтра", "Tomorrow"},
        {"{size} Б", "{size} B"},
        {"{a0} КБ", "{a0} KB"},
        {"{a0} МБ", "{a0} MB"},
        {"{a0} ГБ", "{a0} GB"},
        {"участник", "member"},
        {"участников", "members"},
        {"участника", "a member"},
        {"комментарий", "comment"},
        {"комментария", "comments"},
        {"комментариев", "comments"},
        {"сообщение", "a message"},
        {"сообщения", "messages"},
        {"сообщений", "messages"},
        {"голос", "vote"},
        {"голоса", "votes"},
        {"голосов", "votes"},
        {"ответ", "answer"},
        {"ответа", "answers"},
        {"ответов", "answers"},
        {"Пока никто не голосовал", "No one has voted yet"},
        {"Пока никто не ответил", "No one has answered yet"},
        {"Участник", "Participant"},
        {"чат", "a chat"},
        {"правила", "the rules"},
        {"слишком много упоминаний", "too many mentions"},
        {"приглашение", "an invite"},
        {"запрещённое слово", "a banned word"},
        {"ссылка", "a link"},
        {"Отправить снова через 0:{left:02}", "Send again in 0:{left:02}"},
        {"января", "January"},
        {"февраля", "February"},
        {"марта", "March"},
        {"апреля", "April"},
        {"мая", "May"},
        {"июня", "June"},
        {"июля", "July"},
        {"августа", "August"},
        {"сентября", "September"},
        {"октября", "October"},
        {"ноября", "November"},
        {"декабря", "December"},
        {"до завтра, {a0}", "until tomorrow, {a0}"},
        {"до {a0}", "until {a0}"},
        {"до {a0}, {a1}", "until {a0}, {a1}"},
        {"до {a0} {a1}, {a2}", "until {a0}, {a1}, {a2}"},
        {"Завтра в {time}", "Tomorrow at {time}"},
        {"Сегодня в {time}", "Today at {time}"},
        {"{a0} в {time}", "{a0} at {time}"},
        {"{a0} {a1} в {time}", "{a0}, {a1} at {time}"},
        {"был(а) только что", "last seen just now"},
        {"был(а) в {a0}", "last seen at {a0}"},
        {"был(а) вчера в {a0}", "last seen yesterday at {a0}"},
        {"был(а) {a0}", "last seen {a0}"},
        {"был(а) {a0} в {a1}", "last seen {a0} at {a1}"},
        {"Сообщество перешло к участнику {whom}", "The community passed to {whom}"},
        {"{who} изменил(а) правила", "{who} changed the rules"},
        {"{who} изменил(а) сведения о сообществе", "{who} changed the community's details"},
        {"{who} создал(а) роль {a0}", "{who} created the role {a0}"},
        {"{who} удалил(а) роль", "{who} deleted a role"},
        {"{who} изменил(а) роль {a0}", "{who} changed the role {a0}"},
        {"{who} изменил(а) порядок ролей", "{who} reordered the roles"},
        {"{who} изменил(а) тайм-аут: {whom}", "{who} changed the timeout: {whom}"},
        {"{who} изменил(а) роли: {whom}", "{who} changed roles: {whom}"},
        {"{who} изменил(а) права администратора: {whom}", "{who} changed admin rights: {whom}"},
        {"{who} изменил(а) ник: {whom}", "{who} changed the nickname: {whom}"},
        {"{who} заблокировал(а): {whom}", "{who} banned: {whom}"},
        {"{who} разблокировал(а): {whom}", "{who} unbanned: {whom}"},
        {"{who} исключил(а): {whom}", "{who} removed: {whom}"},
        {"Автомодерация остановила сообщение: {whom}, {reason}",
         "Automod stopped a message: {whom}, {reason}"},
        {"{who} изменил(а) автомодерацию", "{who} changed automod"},
        {"{who} добавил(а) {a0}", "{who} added {a0}"},
        {"{who} удалил(а) чат", "{who} deleted a chat"},
        {"{who} изменил(а) права {a0}", "{who} changed the permissions of {a0}"},
        {"{who} изменил(а) {a0}", "{who} changed {a0}"},
        {"{who} изменил(а) порядок чатов", "{who} reordered the chats"},
        {"{who} закрыл(а) ветку", "{who} closed the thread"},
        {"{who} открыл(а) ветку", "{who} opened the thread"},
        {"{who} удалил(а) сообщение: {whom}", "{who} deleted a message: {whom}"},
        {"{who} удалил(а) сообщение: {whom} в {place}", "{who} deleted a message: {whom} in {place}"},
        {"<actions><input id=\"{REPLY}\" type=\"text\" placeHolderContent=\"Ответить\"/><action "
         "content=\"Отправить\" arguments=\"{REPLY}\" hint-inputId=\"{REPLY}\"/><action "
         "content=\"Прочитано\" "
         "arguments=\"{READ}\"/></actions>",
         "<actions><input id=\"{REPLY}\" type=\"text\" placeHolderContent=\"Reply\"/><action "
         "content=\"Send\" "
         "arguments=\"{REPLY}\" hint-inputId=\"{REPLY}\"/><action content=\"Mark as Read\" "
         "arguments=\"{READ}\"/></actions>"},
    };
    for (const auto &[russian, wanted] : fixed) {
        const auto found = english().find(std::string_view(russian));
        ASSERT_NE(found, english().end()) << russian;
        EXPECT_EQ(found->second, wanted) << russian;
    }
}

// --- the sweep -------------------------------------------------------------------------------------

struct Literal {
    std::string file;
    std::size_t line;
    std::string text;
};

bool identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads one string literal at `at` (which holds its quote) with the escapes the sources use; false for
// anything that is not a plain literal.
bool read_literal(std::string_view source, std::size_t &at, std::string &out) {
    const char quote = source[at++];
    while (at < source.size() && source[at] != quote) {
        char c = source[at++];
        if (c == '\n') {
            return false;
        }
        if (c == '\\' && at < source.size()) {
            const char escaped = source[at++];
            switch (escaped) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            default:
                c = escaped;
            }
        }
        out.push_back(c);
    }
    if (at >= source.size()) {
        return false;
    }
    ++at;
    return true;
}

// Every translated literal of a source: the name tr alone (also as i18n::tr, I18n.tr), a parenthesis, then
// one literal or several adjacent ones.
std::vector<Literal> translated_literals(const std::filesystem::path &file, std::string_view source) {
    std::vector<Literal> found;
    const bool qml = file.extension() == ".qml";
    for (std::size_t at = source.find("tr"); at != std::string_view::npos; at = source.find("tr", at + 2)) {
        if (at > 0 && identifier_char(source[at - 1])) {
            continue;
        }
        std::size_t next = at + 2;
        auto blanks = [&] {
            while (next < source.size() &&
                   (source[next] == ' ' || source[next] == '\n' || source[next] == '\t')) {
                ++next;
            }
        };
        blanks();
        if (next >= source.size() || source[next] != '(') {
            continue;
        }
        ++next;
        blanks();
        std::string text;
        bool any = false;
        while (next < source.size() && (source[next] == '"' || (qml && source[next] == '\''))) {
            if (!read_literal(source, next, text)) {
                break;
            }
            any = true;
            blanks();
        }
        if (any) {
            const auto line =
                static_cast<std::size_t>(std::count(source.begin(), source.begin() + at, '\n')) + 1;
            found.push_back({file.string(), line, std::move(text)});
        }
    }
    return found;
}

TEST(PhraseSweep, EveryTranslatedLiteralOfTheSourcesIsInTheTable) {
    // Texts that pass through tr on purpose but have no English row.
    const std::set<std::string> exceptions = {
        // The demo person's first name and phone label: demo data that stays as written in both
        // languages.
        "Демьян",
        "iPhone Демьяна",
    };
    const std::filesystem::path root = WEMB_SOURCE_DIR;
    std::size_t files = 0;
    std::size_t literals = 0;
    std::vector<Literal> missing;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it);
         ++it) {
        const auto &path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            // Hidden folders (.git) and build trees hold no sources of ours.
            if (name.starts_with('.') || name.starts_with("build") || name == "node_modules") {
                it.disable_recursion_pending();
            }
            continue;
        }
        const auto extension = path.extension();
        if (extension != ".cpp" && extension != ".hpp" && extension != ".qml") {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        for (auto &literal : translated_literals(path, source)) {
            ++literals;
            if (!english().contains(literal.text) && !exceptions.contains(literal.text)) {
                missing.push_back(std::move(literal));
            }
        }
    }
    EXPECT_GT(files, 0u);
    EXPECT_GT(literals, 0u);
    for (const auto &literal : missing) {
        ADD_FAILURE() << literal.file << ":" << literal.line << ": not in the phrase table: \""
                      << literal.text << "\"";
    }
}

TEST(PhraseSweep, FindsLiteralsTheWaySourcesWriteThem) {
    const std::string_view cpp =
        "a = i18n::tr(\"Отмена\"); b = fill(tr( \"до \" \"{a0}\"), x);\n"
        "c = str(\"x\"); d = tr(name); e = qsTr(\"y\"); f = tr(\"кавычка \\\" \\n\");";
    const auto found = translated_literals("a.cpp", cpp);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].text, "Отмена");
    EXPECT_EQ(found[1].text, "до {a0}");
    EXPECT_EQ(found[2].text, "кавычка \" \n");
    const auto qml = translated_literals("a.qml", "text: I18n.tr('Отмена')\n  label: I18n.tr(\"Назад\")");
    ASSERT_EQ(qml.size(), 2u);
    EXPECT_EQ(qml[1].line, 2u);
}

} // namespace
} // namespace wemb::i18n
