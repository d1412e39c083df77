/*
 * Reads queued messages from a folder and enqueues them in the store's outbox, copying their
 * attachments first. import_outbox sorts the entries and hands directories to phone and .json
 * files to desktop; both turn a manifest into a Found. A key that the outbox already lists is only
 * reported as present; for the others the files are put in place before the row that names them is
 * written. An entry that cannot be read or copied is reported with its reason and the rest go on,
 * while a store error ends the import. The queue folder itself is only read.
 */
#include "store/import_queues.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"

namespace wemb_store::import {

namespace fs = std::filesystem;

namespace {

// The limits are in bytes: 64 KiB and 1 MiB for the manifests, 10 MiB and 15 MiB for binary data.
// A file of exactly the limit passes, since the checks refuse only a greater size.
constexpr std::uint64_t phone_manifest_limit = 65'536;
constexpr std::uint64_t desktop_manifest_limit = 1'048'576;
// Base64 writes 4 characters for each started group of 3 bytes: 2'097'152 bytes make 699'051
// groups, so 2'796'204 characters.
constexpr std::uint64_t text_limit = 2'796'204; // the Base64 length of 2 MiB
constexpr std::uint64_t binary_limit = 10'485'760;
constexpr std::uint64_t desktop_data_limit = 15'728'640;

std::string system_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// One plain file name: never a path, never "." or "..".
bool plain_name(std::string_view name) {
    // The explicit length 3 makes the NUL byte part of the refused set; without it the literal
    // would end before the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The name alone decides which files of a phone folder are attachments and how large they may be:
// "album-2.bin" gets the binary limit, while "notes.txt" gets none and is passed over by phone.
std::optional<std::uint64_t> attachment_limit(std::string_view name) {
    if (name == "photo.txt") {
        return text_limit;
    }
    if (name == "media.bin") {
        return binary_limit;
    }
    if (name.starts_with("album-") && name.ends_with(".txt")) {
        return text_limit;
    }
    if (name.starts_with("album-") && name.ends_with(".bin")) {
        return binary_limit;
    }
    return std::nullopt;
}

std::string too_large(std::uint64_t size, std::uint64_t limit) {
    return fmt::format("{} bytes, more than {}", size, limit);
}

// Metadata of a file that is about to be copied; links are never followed.
Read<std::uint64_t> plain_file_size(const fs::path &path, std::string_view shown) {
    struct stat info {};
    // lstat describes a link itself, so a link is refused here instead of being measured by its
    // target.
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(system_text(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return std::unexpected(fmt::format("{}: a symbolic link, not followed", shown));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(fmt::format("{}: not a plain file", shown));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// Closes its descriptor on every way out of the function that holds it. A failed open leaves -1,
// which is not closed.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Copies a regular file; the source's last component is never a link, the target is new.
std::optional<std::string> copy_plain_file(const fs::path &from, const fs::path &to) {
    // The earlier lstat looked at the name only; O_NOFOLLOW makes the open itself fail if a link
    // stands there by now.
    const Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) {
        return system_text(errno);
    }
    struct stat info {};
    // Asked of the open descriptor, so the answer is about the very file that is read below.
    if (::fstat(in.fd, &info) != 0) {
        return system_text(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string("not a plain file");
    }
    // O_EXCL fails when the target exists, so no file is overwritten. Mode 0600 gives access to
    // the owner only.
    const Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
        return system_text(errno);
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_text(errno);
        }
        if (n == 0) {
            break;
        }
        // A write may take fewer bytes than asked: if it takes 40'000 of 65'536, the next turn
        // writes the other 25'536 from that offset. An interrupted call is repeated with done
        // unchanged.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return system_text(errno);
            }
            done += w;
        }
    }
    return std::nullopt;
}

// Copies the attachments into outbox/<key> by way of a staging folder.
std::optional<Reason> copy_attachments(const Found &found, const fs::path &outbox_folder) {
    // The key has passed is_key in phone or desktop, so it holds no separator or dot and names one
    // folder directly below outbox_folder. The leading dot keeps the staging name apart from any
    // key.
    const fs::path target = outbox_folder / found.key;
    const fs::path staging = outbox_folder / ("." + found.key + ".staging");
    std::error_code ec;
    // An import that stopped halfway can leave staged files, on which the O_EXCL open in
    // copy_plain_file would fail. A missing folder is no error here.
    fs::remove_all(staging, ec);
    if (auto made = wemb_base::files::make_private_folder(staging); !made) {
        return made.error().message();
    }
    for (const auto &[source, name] : found.attachments) {
        if (!plain_name(name)) {
            return fmt::format("{}: not a plain file name", name);
        }
        if (auto failed = copy_plain_file(source, staging / name)) {
            return fmt::format("{}: {}", name, *failed);
        }
    }
    // A rename cannot replace a folder that has files in it, so an old target goes first. The
    // rename then shows all the files at once; a failed copy returns earlier and leaves the target
    // untouched.
    fs::remove_all(target, ec);
    if (fs::rename(staging, target, ec); ec) {
        return ec.message();
    }
    return std::nullopt;
}

// The status member of a phone entry, as its reason shows it.
std::string shown_status(const nlohmann::ordered_json &object) {
    // A missing status and one that is not a string both read None, while an unknown text is shown
    // inside Some(...).
    auto it = object.find("status");
    if (it == object.end() || !it->is_string()) {
        return "None";
    }
    return "Some(" + wemb_base::debug_quoted(it->get_ref<const std::string &>()) + ")";
}

// Goes depth first and takes values only, not member names: {"a":"x","b":["y",{"c":"z"}]} gives x,
// y, z.
void collect_strings(const nlohmann::ordered_json &value, std::vector<std::string> &out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_object() || value.is_array()) {
        for (const auto &item : value) {
            collect_strings(item, out);
        }
    }
}

} // namespace

// Accepts 1 to 64 ASCII letters, digits and hyphens. Keys become folder and file names, so the set
// leaves out separators, dots and everything else a path could give a meaning to.
bool is_key(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: a space gives
// %20 and é gives %C3%A9. The characters is_key accepts are all kept, so a valid key comes out
// unchanged.
std::string encode_uri_component(std::string_view text) {
    static constexpr std::string_view kept = "-_.!~*'()";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kept.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

Read<nlohmann::ordered_json> read_json(const fs::path &path, std::uint64_t limit) {
    const Fd in{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) {
        return std::unexpected(system_text(errno));
    }
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) {
        return std::unexpected(system_text(errno));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Refused by its stated size before any of it is read into memory.
    if (size > limit) {
        return std::unexpected(too_large(size, limit));
    }
    std::string text;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_text(errno));
        }
        if (n == 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        if (text.size() > limit) {
            return std::unexpected(too_large(text.size(), limit)); // it grew while being read
        }
    }
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw.
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        // Parse again with exceptions for the reader's text, which names the line and column.
        try {
            const auto again = nlohmann::ordered_json::parse(text);
            (void)again;
        } catch (const nlohmann::ordered_json::exception &e) {
            return std::unexpected(std::string(e.what()));
        }
        return std::unexpected(std::string("not valid JSON"));
    }
    // Arrays and plain values are valid JSON too, but the callers look up members at once and rely
    // on an object.
    if (!value.is_object()) {
        return std::unexpected(std::string("not a JSON object"));
    }
    return value;
}

// The id must be a JSON string holding a whole decimal int64; a JSON number is refused. "42" and
// "+42" give 42 and "-7" gives -7, while "+-7", "42x", an empty text and a value out of range give
// the reason.
Read<std::int64_t> conversation(const nlohmann::ordered_json &object, std::string_view member) {
    const Reason reason = fmt::format("no chat id in `{}`", member);
    auto it = object.find(std::string(member));
    if (it == object.end() || !it->is_string()) {
        return std::unexpected(reason);
    }
    std::string_view text = it->get_ref<const std::string &>();
    // from_chars accepts a minus but no plus, so one plus is removed here. A minus after it has to
    // be refused by hand, or "+-7" would read as -7.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::unexpected(reason);
        }
    }
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Comparing end with the end of the text refuses trailing characters, at which from_chars
    // stops without an error.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(reason);
    }
    return id;
}

std::optional<std::string> string(const nlohmann::ordered_json &object) {
    auto it = object.find("error");
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Gives whole milliseconds or nothing. A fraction is cut off, so 1500.9 becomes 1500, and a value
// too large for int64 becomes the largest one.
std::optional<std::int64_t> millis(const nlohmann::ordered_json &object, std::string_view member) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    auto it = object.find(std::string(member));
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    // Has to come before the test for integers, which is true for unsigned numbers as well; a
    // value above the int64 range would wrap there.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) {
        return std::nullopt;
    }
    // This is 2^63, the first double beyond int64. The largest int64 has no exact double, and
    // casting a double out of range is undefined.
    if (v >= 9223372036854775808.0) {
        return largest;
    }
    return static_cast<std::int64_t>(std::trunc(v));
}

std::vector<std::string> strings(const nlohmann::ordered_json &value) {
    std::vector<std::string> out;
    collect_strings(value, out);
    return out;
}

// Reads the manifest first, then the attachments, and gives up at the first problem, so a Found
// comes back only when every part was accepted.
Read<Found> phone(const fs::path &folder, std::string_view name) {
    auto object = read_json(folder / "message.json", phone_manifest_limit);
    if (!object) {
        return std::unexpected(std::move(object.error()));
    }
    auto key = object->find("key");
    if (key == object->end() || !key->is_string()) {
        return std::unexpected(std::string("no key"));
    }
    const std::string &key_text = key->get_ref<const std::string &>();
    // The key must equal the folder's name, so two folders of one queue cannot claim the same key.
    if (!is_key(key_text) || key_text != name) {
        return std::unexpected(
            fmt::format("the key {} does not name its folder", wemb_base::debug_quoted(key_text)));
    }
    Found found;
    found.key = key_text;
    auto status = object->find("status");
    const std::string status_text =
        status != object->end() && status->is_string() ? status->get<std::string>() : "";
    if (status_text == "sending") {
        found.status = outbox::OutboxStatus::Sending;
    } else if (status_text == "uncertain") {
        found.status = outbox::OutboxStatus::Uncertain;
    } else if (status_text == "failed") {
        found.status = outbox::OutboxStatus::Failed;
    } else {
        return std::unexpected("status " + shown_status(*object));
    }

    std::vector<std::string> names;
    {
        DIR *dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return std::unexpected(system_text(errno));
        }
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is therefore zeroed before each call, here and at the end of the loop body.
        errno = 0;
        while (const dirent *item = ::readdir(dir)) {
            const std::string_view file = item->d_name;
            if (file != "." && file != ".." && wemb_base::utf8::valid(file) && attachment_limit(file)) {
                names.emplace_back(file);
            }
            errno = 0;
        }
        // Saved first, because closedir may change errno.
        const int failed = errno;
        ::closedir(dir);
        if (failed != 0) {
            return std::unexpected(system_text(failed));
        }
    }
    // readdir gives no fixed order; sorting makes the order of attachments, and which failure is
    // reported first, repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string &file : names) {
        auto size = plain_file_size(folder / file, file);
        if (!size) {
            return std::unexpected(std::move(size.error()));
        }
        // Has a value here, since only names with a limit were collected.
        const std::uint64_t limit = *attachment_limit(file);
        if (*size > limit) {
            return std::unexpected(fmt::format("{}: {}", file, too_large(*size, limit)));
        }
        found.attachments.emplace_back(folder / file, file);
    }

    auto chat = conversation(*object, "conversation");
    if (!chat) {
        return std::unexpected(std::move(chat.error()));
    }
    found.conversation_id = *chat;
    found.format = outbox::OutboxFormat::Phone;
    found.error = string(*object);
    // A missing or unusable time is stored as 0.
    found.queued_at = millis(*object, "queued_at").value_or(0);
    // Members keep the order they had in the file, because ordered_json does not sort them.
    found.manifest = object->dump();
    found.files = found.key;
    return found;
}

// Takes a single .json file whose attachments lie beside it as .data files. The manifest is not
// asked which members name them: any string in it that looks like a key is tried.
Read<Found> desktop(const fs::path &file, std::string_view name) {
    auto object = read_json(file, desktop_manifest_limit);
    if (!object) {
        return std::unexpected(std::move(object.error()));
    }
    // For "abc.json" the stem is "abc", which the encoded key must match.
    const std::string_view stem = name.substr(0, name.rfind('.'));
    auto key = object->find("clientMessageId");
    if (key == object->end() || !key->is_string()) {
        return std::unexpected(std::string("no clientMessageId"));
    }
    const std::string &key_text = key->get_ref<const std::string &>();
    if (!is_key(key_text) || encode_uri_component(key_text) != stem) {
        return std::unexpected(
            fmt::format("the key {} does not name its file", wemb_base::debug_quoted(key_text)));
    }
    auto text = object->find("text");
    if (text == object->end() || !text->is_string()) {
        return std::unexpected(std::string("no text"));
    }
    Found found;
    found.key = key_text;
    auto failed = object->find("failed");
    // Only a literal true counts as failed; a missing member or another type leaves the message as
    // sending.
    found.status = failed != object->end() && failed->is_boolean() && failed->get<bool>()
                       ? outbox::OutboxStatus::Failed
                       : outbox::OutboxStatus::Sending;

    const fs::path folder = file.parent_path();
    // This list also holds the message text and the client id, so most candidates may have no
    // file. A text "hello" is tried as hello.data and dropped when there is none.
    for (const std::string &id : strings(*object)) {
        if (!is_key(id)) {
            continue;
        }
        const std::string target = id + ".data";
        const fs::path source = folder / (encode_uri_component(id) + ".data");
        struct stat info {};
        // A link is let through on purpose: plain_file_size then refuses it and the whole entry is
        // reported, instead of the message being imported without that attachment.
        if (::lstat(source.c_str(), &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))) {
            continue; // an id-like text with no data file
        }
        // An id that occurs twice in the manifest is attached once; a second copy to the same name
        // would fail in copy_plain_file.
        if (std::any_of(found.attachments.begin(), found.attachments.end(),
                        [&](const auto &a) { return a.second == target; })) {
            continue;
        }
        auto size = plain_file_size(source, target);
        if (!size) {
            return std::unexpected(std::move(size.error()));
        }
        if (*size > desktop_data_limit) {
            return std::unexpected(fmt::format("{}: {}", target, too_large(*size, desktop_data_limit)));
        }
        found.attachments.emplace_back(source, target);
    }

    auto chat = conversation(*object, "conversationId");
    if (!chat) {
        return std::unexpected(std::move(chat.error()));
    }
    found.conversation_id = *chat;
    found.format = outbox::OutboxFormat::Desktop;
    found.error = string(*object);
    found.queued_at = millis(*object, "createdAt").value_or(0);
    found.manifest = object->dump();
    // Stays unset without attachments, as no folder is made for the message then.
    if (!found.attachments.empty()) {
        found.files = found.key;
    }
    return found;
}

Result<Imported> import_outbox(const Store &store, const fs::path &queue, const fs::path &outbox_folder) {
    Imported imported;
    std::vector<fs::path> paths;
    {
        std::error_code ec;
        fs::directory_iterator it(queue, ec);
        // A queue folder that is missing or cannot be opened counts as an empty queue, not as an
        // error.
        if (ec) {
            return imported;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            paths.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting by the bytes of the file name makes the order of
    // enqueuing repeatable.
    std::sort(paths.begin(), paths.end(), [](const fs::path &a, const fs::path &b) {
        return a.filename().native() < b.filename().native();
    });

    auto listed = store.read_blocking([](Connection &conn) { return outbox::list(conn); });
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    // Read once before the loop, so entries of an earlier import are recognised without copying
    // their files again.
    std::set<std::string, std::less<>> known;
    for (const auto &entry : *listed) {
        known.insert(entry.key);
    }

    const auto log = wemb_base::logger("wemb_store::import");
    for (const fs::path &path : paths) {
        const std::string raw = path.filename().native();
        // Used for the log and the report; a name that is not valid UTF-8 is shown as empty, while
        // raw still serves for matching.
        const std::string name = wemb_base::utf8::valid(raw) ? raw : std::string();
        struct stat info {};
        // When lstat fails, a .json name still goes to desktop, whose open then supplies the
        // reason; any other name is skipped.
        const bool have = ::lstat(path.c_str(), &info) == 0;
        const bool json_name = raw.size() >= 5 && raw.ends_with(".json");
        Read<Found> found = std::unexpected(Reason());
        if (have && S_ISLNK(info.st_mode)) {
            // Never followed; an entry it may stand for is reported so that the folder is kept.
            struct stat target {};
            const bool folder = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            if (!folder && !json_name) {
                continue;
            }
            found = std::unexpected(std::string("a symbolic link, not followed"));
        } else if (have && S_ISDIR(info.st_mode)) {
            found = phone(path, raw);
        } else if (json_name) {
            found = desktop(path, raw);
        } else {
            continue;
        }
        if (!found) {
            log->warn("a queued message that cannot be read entry=\"{}\" reason=\"{}\"", name, found.error());
            imported.unreadable.emplace_back(name, std::move(found.error()));
            continue;
        }
        if (known.contains(found->key)) {
            imported.present.push_back(found->key);
            continue;
        }
        // The copy comes before the row, so a failure here leaves no outbox entry that names
        // missing files.
        if (!found->attachments.empty()) {
            if (auto failed = copy_attachments(*found, outbox_folder)) {
                imported.unreadable.emplace_back(name, std::move(*failed));
                continue;
            }
        }
        outbox::Queued entry;
        entry.key = found->key;
        entry.conversation_id = found->conversation_id;
        entry.format = found->format;
        entry.status = found->status;
        entry.error = found->error;
        entry.queued_at = found->queued_at;
        entry.manifest = found->manifest;
        entry.files = found->files;
        // Each message is written by its own call, so those already added stay when a later one
        // fails, and a new run finds them as present. A false result puts the key among the
        // present ones too.
        auto inserted = store.write_blocking([&](Connection &conn) { return outbox::enqueue(conn, entry); });
        if (!inserted) {
            return std::unexpected(std::move(inserted.error()));
        }
        (*inserted ? imported.added : imported.present).push_back(found->key);
    }
    return imported;
}

} // namespace wemb_store::import
