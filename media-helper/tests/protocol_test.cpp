// The line protocol: what the reader makes of command lines, the fault texts the program traces, and
// the framing of both pipes, through the real program.

#include "media-helper/commands.hpp"
#include "media-helper/events.hpp"
#include "media-helper/lines.hpp"
#include "media-helper/tests/helper_process.hpp"

#include "runtime/testing/process.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wemb_media;
using wemb_media::testing::HelperProcess;

// The kind is checked before std::get, which would throw on another kind. On failure the test is
// marked as failed and a default T is returned, so the remaining lines of a test are still tried.
template <class T> T parsed(std::string_view line) {
    auto c = parse_command(line);
    EXPECT_TRUE(c) << line << ": " << (c ? "" : c.error());
    if (!c || !std::holds_alternative<T>(*c)) {
        ADD_FAILURE() << line << " gave another kind";
        return T{};
    }
    return std::get<T>(*c);
}

TEST(ParseCommand, AcceptedFormsAndDefaults) {
    // The tag may stand anywhere in the object, not only first.
    EXPECT_TRUE(parsed<command::Camera>(R"({"on":true,"do":"camera"})").on);
    // A field the command does not know is passed over.
    parsed<command::Quit>(R"({"do":"quit","on":true})");
    // Commands can also come as an array: the tag first, then the fields in their fixed order.
    parsed<command::Quit>(R"(["quit"])");
    parsed<command::Quit>(" \t{\"do\":\"quit\"}\r ");

    // Only the id has to be given; a whole screen at 1080 lines and 30 frames is what the other
    // fields fall back to.
    auto share = parsed<command::Share>(R"({"do":"share","id":7})");
    EXPECT_EQ(share.id, 7u);
    EXPECT_FALSE(share.window);
    EXPECT_EQ(share.height, 1080u);
    EXPECT_EQ(share.fps, 30u);
    // Fields at the end that have defaults can be left off in the array form. The id is the
    // largest 64-bit value, which would be rounded if it passed through a double.
    auto share2 = parsed<command::Share>(R"(["share",true,18446744073709551615,360])");
    EXPECT_TRUE(share2.window);
    EXPECT_EQ(share2.id, 18446744073709551615u);
    EXPECT_EQ(share2.height, 360u);
    EXPECT_TRUE(share2.exclude.empty());
    auto share3 = parsed<command::Share>(R"({"do":"share","id":7,"exclude":[4194305,18446744073709551615]})");
    EXPECT_EQ(share3.exclude, (std::vector<std::uint64_t>{4194305, 18446744073709551615u}));

    // Left out, the devices and the sensitivity stay unset while the three sound treatments are
    // on, so an empty audio command means the defaults and not "everything off".
    auto audio = parsed<command::Audio>(R"({"do":"audio"})").choice;
    EXPECT_FALSE(audio.recording || audio.playout || audio.sensitivity || audio.camera);
    EXPECT_TRUE(audio.noise_suppression && audio.echo_cancellation && audio.auto_gain);
    EXPECT_EQ(audio.camera_height, 720u);
    // For an optional field null means the same as leaving it out. A plain boolean does not take
    // null: "auto_gain":null is a fault in the table further down.
    auto audio2 =
        parsed<command::Audio>(
            R"({"do":"audio","sensitivity":null,"recording":"m","auto_gain":false,"camera_height":360})")
            .choice;
    EXPECT_FALSE(audio2.sensitivity);
    EXPECT_EQ(audio2.recording, "m");
    EXPECT_FALSE(audio2.auto_gain);
    EXPECT_EQ(audio2.camera_height, 360u);
    EXPECT_EQ(parsed<command::Audio>(R"({"do":"audio","sensitivity":-40.5})").choice.sensitivity, -40.5f);
    // The value fits a double but not a float, and it becomes minus infinity instead of a fault.
    auto huge = parsed<command::Audio>(R"({"do":"audio","sensitivity":-1e300})").choice.sensitivity;
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(*huge) && *huge < 0);

    // Without "keys" the two usual pairs are filled in, but an empty list given on purpose stays
    // empty, as the next check shows.
    EXPECT_EQ(parsed<command::Shortcuts>(R"({"do":"shortcuts","on":true})").keys,
              (std::vector<KeyPair>{{6, 77}, {6, 68}}));
    EXPECT_TRUE(parsed<command::Shortcuts>(R"({"do":"shortcuts","on":true,"keys":[]})").keys.empty());

    auto volume = parsed<command::Volume>(R"({"do":"volume","identity":"a","volume":0.5})");
    EXPECT_EQ(volume.volume, 0.5);
    EXPECT_FALSE(volume.screen);
    // The parser keeps a volume that is out of range as it came; limiting it to 2 is the work of
    // stored_volume.
    EXPECT_EQ(parsed<command::Volume>(R"({"do":"volume","identity":"a","volume":5})").volume, 5.0);

    // Relays come in both forms within one list: an object, whose unknown field "x" is passed
    // over, and an array of urls, name and credential in that order.
    auto connect = parsed<command::Connect>(
        R"({"do":"connect","url":"wss://r","token":"t","microphone":true,"camera":false,)"
        R"("relays":[{"urls":["turn:a","turn:b"],"username":"u","credential":"c","x":1},[["turn:c"],"v","d"]]})");
    ASSERT_EQ(connect.relays.size(), 2u);
    EXPECT_EQ(connect.relays[0].urls, (std::vector<std::string>{"turn:a", "turn:b"}));
    EXPECT_EQ(connect.relays[1].credential, "d");
    EXPECT_TRUE(parsed<command::Connect>(
                    R"({"do":"connect","url":"u","token":"t","microphone":false,"camera":true,"relays":[]})")
                    .relays.empty());

    auto publish =
        parsed<command::Publish>(R"({"do":"publish","attributes":{"k":"1","k":"2","e":"\u00e9"}})");
    EXPECT_EQ(publish.attributes.size(), 2u);
    EXPECT_EQ(publish.attributes.at("k"), "2");
    EXPECT_EQ(publish.attributes.at("e"), "é");
    EXPECT_TRUE(parsed<command::Publish>(R"({"do":"publish","attributes":{}})").attributes.empty());

    // The index falls back to 0, which the loop's test relies on when it sends a key without one.
    EXPECT_EQ(parsed<command::Key>(R"({"do":"key","identity":"a","key":"00"})").index, 0u);
    EXPECT_EQ(parsed<command::Key>(R"({"do":"key","identity":"a","key":"00","index":3})").index, 3u);
    auto talk = parsed<command::Talk>(R"({"do":"talk","push":true})");
    EXPECT_EQ(talk.key, 0u);
    EXPECT_EQ(talk.release, 0u);
}

// Each bad line gives exactly one trace, in order; the program goes on.
TEST(Program, FaultTexts) {
    // The unknown variant message lists every command name in this order, so a command that is
    // added or moved changes the expected text.
    const std::string tags =
        "`connect`, `disconnect`, `microphone`, `camera`, `publish`, `key`, `devices`, `talk`, "
        "`audio`, `meter`, `preview`, `echo`, `shortcuts`, `sources`, `share`, `unshare`, "
        "`deafen`, `screens`, `watch`, `hide_video`, `silence`, `volume`, `quit`";
    // The object around it is one level and the 126 arrays make 127 in all, the deepest nesting
    // that is read.
    const std::string deep127 = std::string(126, '[') + std::string(126, ']');
    // One array more makes 128 levels. The text before it takes 17 bytes, so the bracket that goes
    // too deep is the 127th, at column 17 + 127 = 144.
    const std::string deep128 = std::string(127, '[') + std::string(127, ']');
    // Columns count bytes from 1: the first quit object is 13 bytes long, so what trails it is at
    // column 14. Faults in the JSON text or in the tag name a place, faults in a command's own
    // fields do not. The first fault in reading order wins: a missing "on" is told before the
    // trailing x, and a wrong first "on" before the repeated one. Array lengths leave out the tag,
    // so ["camera"] has length 0.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF", "EOF while parsing a value at line 1 column 0"},
        {R"({"do":"quit"}{"do":"quit"})", "trailing characters at line 1 column 14"},
        {R"({"do":"camera","on":true} x)", "trailing characters at line 1 column 27"},
        {R"({"do":"camera"} x)", "missing field `on`"},
        {R"({"do":"quit")", "EOF while parsing an object at line 1 column 12"},
        {R"({"do":"qu)", "EOF while parsing a string at line 1 column 9"},
        {R"([)", "EOF while parsing a list at line 1 column 1"},
        {R"({"do":"Camera","on":true})",
         "unknown variant `Camera`, expected one of " + tags + " at line 1 column 14"},
        {R"({"do":"quit "})", "unknown variant `quit `, expected one of " + tags + " at line 1 column 13"},
        {R"({"do":"qu\nit"})",
         "unknown variant `qu\\u000ait`, expected one of " + tags + " at line 1 column 14"},
        {R"({"do":7})", "invalid type: integer `7`, expected variant identifier at line 1 column 8"},
        {R"({"do":["quit"]})", "invalid type: sequence, expected variant identifier at line 1 column 7"},
        {R"({"on":true})", "missing field `do` at line 1 column 11"},
        {R"({"do":"quit","do":"quit"})", "duplicate field `do` at line 1 column 17"},
        {"7", "invalid type: integer `7`, expected internally tagged enum Command at line 1 column 1"},
        {R"("quit")",
         "invalid type: string \"quit\", expected internally tagged enum Command at line 1 column 6"},
        {"[]", "missing field `do` at line 1 column 2"},
        {R"({"do":"camera"})", "missing field `on`"},
        {R"({"do":"camera","On":true})", "missing field `on`"},
        {R"({"do":"camera","on":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"do":"camera","on":null})", "invalid type: null, expected a boolean"},
        {R"({"do":"microphone","on":true,"on":false})", "duplicate field `on`"},
        {R"({"do":"microphone","on":3,"on":false})", "invalid type: integer `3`, expected a boolean"},
        {R"({"do":"share","id":7,"fps":29.97})", "invalid type: floating point `29.97`, expected u32"},
        {R"({"do":"share","id":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"do":"share","id":7.0})", "invalid type: floating point `7.0`, expected u64"},
        {R"({"do":"share","id":18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u64"},
        {R"({"do":"share","id":7e2})", "invalid type: floating point `7e2`, expected u64"},
        {R"({"do":"talk","push":true,"key":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"do":"audio","auto_gain":null})", "invalid type: null, expected a boolean"},
        {R"({"do":"audio","sensitivity":"x"})", "invalid type: string \"x\", expected f32"},
        {R"({"do":"audio","camera":5})", "invalid type: integer `5`, expected a string"},
        {R"({"do":"shortcuts","on":true,"keys":[[6]]})", "invalid length 1, expected an array of length 2"},
        {R"({"do":"shortcuts","on":true,"keys":[[6,1,2]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"do":"shortcuts","on":true,"keys":[6]})",
         "invalid type: integer `6`, expected an array of length 2"},
        {R"({"do":"shortcuts","on":true,"keys":{}})", "invalid type: map, expected a sequence"},
        {R"({"do":"volume","identity":"a","volume":null})", "invalid type: null, expected f64"},
        {R"({"do":"connect","url":"u","token":"t"})", "missing field `microphone`"},
        {R"({"do":"connect","url":"u","token":"t","microphone":true,"camera":false,"relays":[{"urls":["x"],"username":"u"}]})",
         "missing field `credential`"},
        {R"({"do":"connect","url":"u","token":"t","microphone":true,"camera":false,"relays":[5]})",
         "invalid type: integer `5`, expected struct Relay"},
        {R"({"do":"connect","url":"u","token":"t","microphone":true,"camera":false,"relays":[[["x"],"u"]]})",
         "invalid length 2, expected struct Relay with 3 elements"},
        {R"({"do":"publish","attributes":{"a":1}})", "invalid type: integer `1`, expected a string"},
        {R"({"do":"publish","attributes":[]})", "invalid type: sequence, expected a map"},
        {R"(["quit",true])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["camera"])", "invalid length 0, expected struct variant Command::Camera with 1 element"},
        {R"(["connect","u","t"])",
         "invalid length 2, expected struct variant Command::Connect with 5 elements"},
        {R"(["share",false])", "invalid length 1, expected struct variant Command::Share with 5 elements"},
        {R"({"do":"share","id":1,"exclude":[-1]})", "invalid value: integer `-1`, expected u64"},
        {R"(["camera",true,false])", "invalid length 2, expected 1 element in sequence"},
        {R"({"do":"quit","x":)" + deep128 + "}", "recursion limit exceeded at line 1 column 144"},
        {R"({"do":"quit","x":tru})",
         "syntax error while parsing value - invalid literal at line 1 column 21"},
    };
    HelperProcess helper;
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    // All lines are sent without waiting for answers. Traces come in the order of the lines, so
    // entry i of the table belongs to trace i.
    for (const auto &[line, fault] : table)
        helper.line(line);
    // A nesting one level less is read: it is a command, and nothing is traced for it.
    helper.line(R"({"do":"unshare","x":)" + deep127 + "}");
    // The quit after the last line doubles as proof that the program still takes commands after
    // all the faults.
    helper.line(R"({"do":"quit"})");
    ASSERT_EQ(helper.wait_exit(), 0);
    auto events = helper.events();
    std::vector<std::string> traces;
    for (const auto &e : events)
        if (e["event"] == "trace")
            traces.push_back(e["text"]);
    // Must hold before the loop indexes the traces. It also shows that no bad line gave two traces
    // and that the deeply nested command gave none.
    ASSERT_EQ(traces.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(traces[i], "не понял: " + table[i].second) << table[i].first;
}

// What the helper said before a quit reaches a client that is busy for a while and reads it late.
TEST(Program, AQuitWritesWhatWasSaidBeforeItForALateReader) {
    HelperProcess helper;
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    // From here the test leaves the program's output unread, so its pipe fills up.
    helper.hold_output(true);
    // More than a pipe holds: the writer waits for the reader.
    const std::string unread(400, 'x');
    // A run of x is no JSON, so each line gives one trace and 1500 lines must give 1500 events.
    for (int i = 0; i < 1500; ++i)
        helper.line(unread);
    helper.line(R"({"do":"quit"})");
    // Gives the helper time to meet the quit while its output is still stuck. Without the pause
    // the reader might be back before the quit, and the late case would not be tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    helper.hold_output(false);
    ASSERT_EQ(helper.wait_exit(), 0);
    std::size_t traces = 0;
    for (const auto &e : helper.events())
        traces += e["event"] == "trace";
    // A helper that dropped its waiting output on quitting would come out short here.
    EXPECT_EQ(traces, 1500u);
}

TEST(Program, QuitWritesReadyAndExitsZero) {
    HelperProcess helper;
    helper.line(R"({"do":"quit"})");
    ASSERT_EQ(helper.wait_exit(), 0);
    // Compares the raw bytes, so the line end counts and the quit itself must write nothing.
    EXPECT_EQ(helper.output(), "{\"event\":\"ready\"}\n");
}

TEST(Program, PlainProgramRunsWithoutTheScriptedParts) {
    // Runs the program without a script, so the sound and the room are the real ones and both are
    // expected to fail.
    HelperProcess helper({}, false);
    helper.line(R"({"do":"devices"})");
    helper.line(R"({"do":"connect","url":"wss://r","token":"t","microphone":true,"camera":false})");
    helper.close_input();
    // Neither the failed sound nor the failed join makes the exit a failure: the input ended
    // normally, so the code is 0.
    ASSERT_EQ(helper.wait_exit(), 0);
    auto lines = helper.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], R"({"event":"ready"})");
    // Only the start of the text is fixed, because the reason after it comes from the system and
    // differs between machines; the same goes for the failed join.
    EXPECT_TRUE(lines[1].starts_with(R"({"event":"trace","text":"звук: )"));
    EXPECT_EQ(lines[2], R"({"event":"trace","text":"room.connect"})");
    EXPECT_TRUE(lines[3].starts_with(R"({"event":"trace","text":"room.connect: )"));
    EXPECT_EQ(lines[4], R"({"event":"lost"})");
}

TEST(Program, LineEndsMarksAndTheLastLine) {
    HelperProcess helper({"devices"});
    // CR LF, then byte order marks, then a last line without LF before the end of input.
    helper.send("{\"do\":\"devices\"}\r\n\xEF\xBB\xBF\xEF\xBB\xBF{\"do\":\"devices\"}\n{\"do\":\"devices\"}");
    // Closing the input is what ends the third command, which has no line end of its own.
    helper.close_input();
    ASSERT_EQ(helper.wait_exit(), 0);
    const std::string devices =
        R"({"cameras":[],"event":"devices","playout":[{"id":"spk-1","name":"Динамики"}],)"
        R"("recording":[{"id":"mic-1","name":"Микрофон"},{"id":"index:1","name":"USB"}]})";
    // Three equal answers: the CR counts as blank space, both marks before the second command are
    // skipped, and the unfinished last line is read like the others.
    EXPECT_EQ(helper.output(), "{\"event\":\"ready\"}\n" + devices + "\n" + devices + "\n" + devices + "\n");
}

// The call ends, but says why and does not pass for a quit; what follows the bad line is not read.
TEST(Program, BytesThatAreNotUtf8EndTheInputAndSayWhy) {
    HelperProcess helper({"devices"});
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    // 0xC3 opens a two-byte character, but 0x28 is an opening bracket and cannot continue it. The
    // rest of the line is a valid command, so only the bytes can be the reason for refusing it.
    helper.line("{\"do\":\"devices\",\"x\":\"\xC3\x28\"}\n{\"do\":\"devices\"}");
    // Exit code 1 sets this apart from a quit or an ordinary end of input, which give 0.
    ASSERT_EQ(helper.wait_exit(), 1);
    EXPECT_EQ(helper.output(), "{\"event\":\"ready\"}\n"
                               "{\"event\":\"trace\",\"text\":\"не понял: строка не в UTF-8, выход\"}\n");
}

// A line over the limit is refused as it passes it, in whatever pieces it comes, and the lines after it
// are read; one just within the limit is read as any other.
TEST(Program, ALineOverTheLimitIsRefusedAndReadingGoesOn) {
    HelperProcess helper({"devices"});
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    const std::string padded = R"({"do":"devices","x":")";
    // Fills the value so that the whole line has n bytes: the opening, n minus the opening minus 2
    // letters, and the closing quote and brace. n must be at least the opening plus 2, or the
    // unsigned subtraction wraps around.
    const auto of_length = [&](std::size_t n) {
        return padded + std::string(n - padded.size() - 2, 'a') + "\"}";
    };
    const auto over = of_length(LineSplitter::kLongestLine + 1);
    // This piece is far below the limit by itself, so the line can only be refused by its length
    // added up over the pieces.
    helper.send(over.substr(0, 100000));
    // The rest of the long line arrives together with a line of exactly the longest length, so the
    // reader has to find where the refused line ends and take up the next from there.
    helper.send(over.substr(100000) + "\n" + of_length(LineSplitter::kLongestLine) + "\n");
    helper.line(R"({"do":"devices"})");
    helper.close_input();
    ASSERT_EQ(helper.wait_exit(), 0);
    const auto lines = helper.lines();
    // Ready, one trace for the refused line, and two device lists. The message shows only the
    // first 2000 bytes, as the output could be very long.
    ASSERT_EQ(lines.size(), 4u) << helper.output().substr(0, 2000);
    EXPECT_EQ(lines[1], R"({"event":"trace","text":"не понял: строка длиннее 1 МиБ, пропущена"})");
    EXPECT_TRUE(lines[2].starts_with(R"({"cameras":[],"event":"devices")"));
    // The line at the limit and the short one ask for the same thing, so their answers must be
    // equal.
    EXPECT_EQ(lines[3], lines[2]);
}

// Standard input that fails to be read (here a folder) is no end of input: the call ends with a failure
// and a trace says why.
TEST(Program, AReadErrorOnItsInputEndsItWithAFailure) {
    // A folder can be opened for reading, but read() on it fails with EISDIR. That gives a read
    // error from the first byte on, without any special device.
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int out[2];
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The sound server address names a socket that does not exist, so the outcome does not hang on
    // the sound of the machine running the test.
    const auto env = wemb_runtime::testing::environment({"WEMB_MEDIA_FAKE", "PULSE_SERVER"},
                                                        {"PULSE_SERVER=unix:/nonexistent/wemb-no-sound"});
    const pid_t pid = wemb_runtime::testing::spawn({WEMB_MEDIA_PROGRAM}, env, folder, out[1]);
    ::close(folder);
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    std::string output;
    char buffer[4096];
    // read() gives 0 only when no write end is open any more, which is why the test closes its own
    // copy of out[1] before this loop. Reading to the end before waiting also keeps the program
    // from blocking on a full pipe.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the program ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The reader may say so before the loop says it is ready.
    EXPECT_NE(output.find("{\"event\":\"ready\"}\n"), std::string::npos) << output;
    // The text after the prefix is the system's message for EISDIR.
    EXPECT_NE(output.find("{\"event\":\"trace\",\"text\":\"чтение команд: Is a directory\"}\n"),
              std::string::npos)
        << output;
}

TEST(Program, GoesOnAfterItsOutputIsClosed) {
    HelperProcess helper;
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    // With the reading end gone, a write fails with EPIPE and also raises SIGPIPE, which ends a
    // process that does not deal with it.
    helper.close_output();
    helper.line(R"({"do":"devices"})"); // its event fails to be written
    helper.line(R"({"do":"meter","on":true})");
    // The meter was asked for after the event that could not be written, so its start in the log
    // shows the loop still takes commands.
    ASSERT_TRUE(helper.wait_for_log("meter start -"));
    helper.close_input();
    EXPECT_EQ(helper.wait_exit(), 0);
}

TEST(Events, LinesAreCompactSortedAndEscapedOnlyWhereJsonMust) {
    // The fields are listed out of order on purpose, since the line must come out sorted. Only the
    // quote, the backslash and the control byte 0x01 are escaped; the slash, the ä and 0x7f go out
    // as they are, and -100.0 keeps its decimal.
    Event e{{"track", "t"},          {"size", 5},          {"identity", "ä/\"\\"}, {"event", "video"},
            {"mapping", "Local\\x"}, {"source", "camera"}, {"db", -100.0},         {"b", "\x01\x7f"}};
    EXPECT_EQ(event_line(e),
              "{\"b\":\"\\u0001\x7f\",\"db\":-100.0,\"event\":\"video\",\"identity\":\"ä/\\\"\\\\\","
              "\"mapping\":\"Local\\\\x\",\"size\":5,\"source\":\"camera\",\"track\":\"t\"}\n");
    EXPECT_EQ(printable("a\nb\x7f\xC2\x85é"), "a\\u000ab\\u007f\\u0085é");
}

} // namespace
