// A database this program made, opened by the plain SQLite shell built on the same SQLCipher
// amalgamation, with the key given the way SQLCipher's raw-key form says: the account's file stays
// readable by any SQLCipher 4 reader that holds its key, and by none without it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/hex.hpp"
#include "store/drafts.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

namespace wemb_store {
namespace {

using testing::TempDir;
using testing::test_key;

struct Shell {
    int status;
    std::string out;
};

// Runs the shell on `db` with `script` on its standard input.
Shell shell(const TempDir &dir, const std::filesystem::path &db, const std::string &script) {
    const auto input = dir / "script.sql";
    const auto output = dir / "output.txt";
    std::ofstream(input) << script;
    // The shell is not instrumented; its exit must not count its allocations as leaks.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + std::string(WEMB_SQLCIPHER_SHELL) +
                                "' -batch '" + db.string() + "' < '" + input.string() + "' > '" +
                                output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return {status, testing::file_bytes(output)};
}

std::string raw_key(const Key &key) {
    return "PRAGMA key = \"x'" + wemb_base::hex::encode(key.bytes()) + "'\";\n";
}

TEST(SqlcipherShell, OpensOurDatabaseWithTheRawKeyAndNothingElse) {
    TempDir dir;
    const auto path = dir / "core.db";
    {
        auto store = testing::open_store(path);
        ASSERT_TRUE(store.write_blocking([](Connection &c) {
            return drafts::set(c, drafts::Draft{5, "черновик из ядра", true, 1234});
        }));
    }
    auto read =
        shell(dir, path,
              raw_key(test_key()) + "PRAGMA cipher_version;\n"
                                    "SELECT text, dirty, changed_at FROM drafts WHERE conversation_id = 5;\n"
                                    "SELECT max(version) FROM core_migrations;\n");
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "ok\n4.5.5 community\nчерновик из ядра|1|1234\n5\n");

    auto wrong = shell(dir, path, raw_key(test_key(2)) + "SELECT count(*) FROM drafts;\n");
    EXPECT_NE(wrong.out.find("file is not a database"), std::string::npos) << wrong.out;
    auto plain = shell(dir, path, "SELECT count(*) FROM drafts;\n");
    EXPECT_NE(plain.out.find("file is not a database"), std::string::npos) << plain.out;
}

} // namespace
} // namespace wemb_store
