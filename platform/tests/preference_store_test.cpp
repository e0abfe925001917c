/*
 * Tests PreferenceStore against real SQLite files in a temporary folder that is removed after each
 * test. The tests write through the store, often close and reopen it, and compare what comes back;
 * several damage the file in between, with raw SQL or by overwriting bytes, and expect either an
 * absent value or a fresh store beside the file moved aside. Others cover read-only opening and
 * paths that cannot be used. The last one forks a writer, kills it at varying points and checks
 * that the writes it reported are still there.
 */
#include "platform/preference_store.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>

namespace platform {
namespace {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the X characters inside this string, so afterwards the pattern itself
        // holds the name of the folder made.
        std::string pattern = (fs::temp_directory_path() / "tilebook-prefs-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~TempFolder() {
        // The overloads that take an error code keep a failed cleanup from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// A failed open is recorded but does not end the test: the caller gets null and has to check it
// with ASSERT_TRUE before use.
std::unique_ptr<PreferenceStore> OpenOrDie(const fs::path& file) {
    auto opened = PreferenceStore::Open(file);
    EXPECT_TRUE(opened.ok()) << opened.status().message();
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// Runs one SQL statement straight on the file, as another program (or a bad disk) would.
void ExecRaw(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message stays null when the statement succeeds, and sqlite3_free accepts null.
    sqlite3_free(error);
    sqlite3_close(db);
}

class PreferenceStoreTest : public ::testing::Test {
  protected:
    // The prefs folder does not exist at first, so opening the store here also relies on Open to
    // create it.
    fs::path StorePath() const { return m_folder.path() / "prefs" / "preferences.db"; }
    TempFolder m_folder;
};

TEST_F(PreferenceStoreTest, EveryKindRoundTripsAcrossReopen) {
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, so
    // negating that literal would not give an int.
    const std::vector<int> ints = {1, 0, -7, 2147483647, -2147483647 - 1};
    const std::vector<bool> bools = {true, false, false, true};
    // The explicit length keeps the zero byte in the middle, where a plain C string would end. It
    // counts the ten written bytes and the literal's own terminator, so the value also ends in a
    // zero byte. The literal is split because the final a would otherwise be read as another hex
    // digit of the escape before it.
    const std::string text(
        "Ana\0Mar\xC3\xAD"
        "a",
        11);
    {
        // The inner scope closes this store, so the values below are read through a newly opened
        // one.
        auto store = OpenOrDie(StorePath());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->SetInt("FirstTimeUser", 1).ok());
        ASSERT_TRUE(store->SetString("Name", text).ok());
        ASSERT_TRUE(store->SetIntArray("L1T1", ints).ok());
        ASSERT_TRUE(store->SetBoolArray("Level1ThemePlayed", bools).ok());
        ASSERT_TRUE(store->SetIntArray("Empty", {}).ok());
    }
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("FirstTimeUser"), 1);
    EXPECT_EQ(store->GetString("Name"), text);
    EXPECT_EQ(store->GetIntArray("L1T1"), ints);
    EXPECT_EQ(store->GetBoolArray("Level1ThemePlayed"), bools);
    // An empty array that was stored must come back as an empty array, not as the nullopt of an
    // absent key.
    EXPECT_EQ(store->GetIntArray("Empty"), std::vector<int>{});
    // Keys come back in byte order, not in the order written: L1T1 precedes Level1ThemePlayed
    // because the digit 1 sorts before e.
    EXPECT_EQ(store->Keys(),
              (std::vector<std::string>{"Empty", "FirstTimeUser", "L1T1", "Level1ThemePlayed", "Name"}));
}

TEST_F(PreferenceStoreTest, AbsentKeysAndOtherKindsReadAsNothing) {
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->SetString("Email", "a@b.c").ok());
    EXPECT_FALSE(store->HasKey("Missing"));
    EXPECT_EQ(store->GetInt("Missing"), std::nullopt);
    EXPECT_EQ(store->GetInt("Missing", 0), 0);
    EXPECT_EQ(store->GetString("Missing", ""), "");
    EXPECT_TRUE(store->HasKey("Email"));
    // The key exists but holds a string, so the getters for other kinds answer as if it were
    // absent.
    EXPECT_EQ(store->GetInt("Email"), std::nullopt);
    EXPECT_EQ(store->GetIntArray("Email"), std::nullopt);
    EXPECT_EQ(store->GetBoolArray("Email"), std::nullopt);

    // Writing a key replaces both its value and its kind.
    ASSERT_TRUE(store->SetInt("Email", 4).ok());
    EXPECT_EQ(store->GetString("Email"), std::nullopt);
    EXPECT_EQ(store->GetInt("Email"), 4);
    ASSERT_TRUE(store->DeleteKey("Email").ok());
    EXPECT_FALSE(store->HasKey("Email"));
}

TEST_F(PreferenceStoreTest, KeysWithQuotesAndSqlAreJustKeys) {
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    // Pasted into SQL text, the quote would end the literal and the rest would run as a statement.
    // The second key is written and read afterwards to show that the table is still there.
    const std::string nasty = "x'); DROP TABLE preferences; --";
    ASSERT_TRUE(store->SetString(nasty, "value").ok());
    ASSERT_TRUE(store->SetInt("other", 3).ok());
    EXPECT_EQ(store->GetString(nasty), "value");
    EXPECT_EQ(store->GetInt("other"), 3);
}

TEST_F(PreferenceStoreTest, UndecodableValuesReadAsAbsentAreLoggedOnceAndKept) {
    {
        // Opening and closing the store once creates the table that the raw inserts below need.
        auto store = OpenOrDie(StorePath());
        ASSERT_TRUE(store);
    }
    struct Case {
        const char* key;
        int kind;
        // Goes into the INSERT unquoted, so its own notation decides whether SQLite receives a
        // blob, a text or a number.
        const char* valueSql;
    };
    // The kind selects the getter in the loop below: 1 is read with GetInt, 3 with GetIntArray and
    // 4 with GetBoolArray. The value of IntTooWide is 2 to the power 33, beyond a 32-bit int.
    const Case cases[] = {
        {"ShortHeader", 3, "X'01'"},
        {"WrongVersion", 3, "X'020100000007000000'"},
        {"CountTooLarge", 3, "X'010200000007000000'"},
        {"TrailingByte", 3, "X'01010000000700000000'"},
        {"TextNotBlob", 3, "'hello'"},
        {"BoolNotZeroOne", 4, "X'01020000000102'"},
        {"IntTooWide", 1, "8589934592"},
        {"IntAsText", 1, "'12'"},
    };
    for (const Case& c : cases) {
        ExecRaw(StorePath(), "INSERT INTO preferences (key, kind, value) VALUES ('" + std::string(c.key) +
                                 "', " + std::to_string(c.kind) + ", " + c.valueSql + ")");
    }
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    LogCapture log;
    // Each key is read twice, so the count of 1 checked afterwards shows that the second read logs
    // nothing more.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            if (c.kind == 1) {
                EXPECT_EQ(store->GetInt(c.key), std::nullopt);
            } else if (c.kind == 3) {
                EXPECT_EQ(store->GetIntArray(c.key), std::nullopt);
            } else {
                EXPECT_EQ(store->GetBoolArray(c.key), std::nullopt);
            }
            EXPECT_TRUE(store->HasKey(c.key)) << "an undecodable value is not removed by reading it";
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(log.Count("'" + std::string(c.key) + "' cannot be decoded"), 1) << c.key;
    }

    // Writing the key replaces the damaged value and a later fault would be reported anew.
    ASSERT_TRUE(store->SetIntArray("ShortHeader", {1, 2}).ok());
    EXPECT_EQ(store->GetIntArray("ShortHeader"), (std::vector<int>{1, 2}));
}

TEST_F(PreferenceStoreTest, NonSqliteFileIsMovedAsideAndAFreshStoreStarts) {
    // No store has been opened in this test, so the folder has to be made by hand.
    fs::create_directories(StorePath().parent_path());
    {
        std::ofstream out(StorePath(), std::ios::binary);
        out << "this is not a database, just some text that somebody left here\n";
        for (int i = 0; i < 200; ++i) out << "garbage line " << i << "\n";
    }
    LogCapture log;
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Keys().empty());
    ASSERT_TRUE(store->SetInt("FirstTimeUser", 1).ok());

    std::vector<fs::path> aside;
    // The file is searched for by prefix because the test does not know the rest of the name it
    // was given.
    for (auto& entry : fs::directory_iterator(StorePath().parent_path())) {
        if (entry.path().filename().string().starts_with("preferences.db.damaged-"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0]);
    std::string firstLine;
    std::getline(in, firstLine);
    // The original text must still be there, which shows that the file was moved and not
    // rewritten.
    EXPECT_EQ(firstLine, "this is not a database, just some text that somebody left here");
    EXPECT_TRUE(log.Contains(aside[0].string())) << "the log names where the damaged file went";
}

TEST_F(PreferenceStoreTest, CorruptedSqlitePagesAreMovedAside) {
    {
        auto store = OpenOrDie(StorePath());
        ASSERT_TRUE(store);
        // 300 arrays of 50 ints make the database span several pages, so there is something to
        // damage behind the first one.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(store->SetIntArray("key" + std::to_string(i), std::vector<int>(50, i)).ok());
    }
    // The checkpoint brings the write-ahead log into the main file, and leaving WAL mode removes
    // the log. Otherwise intact pages could still be read from it and hide the damage.
    ExecRaw(StorePath(), "PRAGMA wal_checkpoint(TRUNCATE)");
    ExecRaw(StorePath(), "PRAGMA journal_mode = DELETE");
    auto size = fs::file_size(StorePath());
    ASSERT_GT(size, 8192u);
    {
        // Scribble over the pages after the header page.
        std::fstream file(StorePath(), std::ios::in | std::ios::out | std::ios::binary);
        // The first 4096 bytes stay, so the file still begins like an SQLite database, unlike the
        // plain text in the test before.
        file.seekp(4096);
        // The fixed seed gives the same damage on each run.
        std::mt19937 random(7);
        for (std::uintmax_t i = 4096; i < size; ++i) file.put(static_cast<char>(random() & 0xFF));
    }
    LogCapture log;
    auto store = OpenOrDie(StorePath());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Keys().empty());
    EXPECT_TRUE(log.Contains("moved it to"));
}

// The files of the store's folder, names and bytes, to see that a reader changed nothing.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    // A map sorts by name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

TEST_F(PreferenceStoreTest, ReadOnlyOpenReadsWhatWasStoredAndTouchesNoFile) {
    {
        auto store = OpenOrDie(StorePath());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->SetInt("FirstTimeUser", 1).ok());
        ASSERT_TRUE(store->SetIntArray("Level1ThemeData", {2, 1, 0}).ok());
    }
    // Taken after the writer has closed, so its own cleanup cannot show up as a change made by the
    // reader.
    const auto before = FolderContents(StorePath().parent_path());
    {
        auto opened = PreferenceStore::OpenReadOnly(StorePath());
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        EXPECT_EQ(opened.value()->GetInt("FirstTimeUser"), 1);
        EXPECT_EQ(opened.value()->GetIntArray("Level1ThemeData"), (std::vector<int>{2, 1, 0}));
        EXPECT_FALSE(opened.value()->SetInt("FirstTimeUser", 0).ok()) << "a reader cannot write";
    }
    // The reader is closed by now, so files left behind by closing it would show as well.
    EXPECT_EQ(FolderContents(StorePath().parent_path()), before);

    // While the app holds the store open, its latest writes sit in the log; the reader sees them.
    auto writer = OpenOrDie(StorePath());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->SetString("ChildName", "Mia").ok());
    auto opened = PreferenceStore::OpenReadOnly(StorePath());
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    EXPECT_EQ(opened.value()->GetString("ChildName"), "Mia");
}

TEST_F(PreferenceStoreTest, ReadOnlyOpenOfNoStoreOrAForeignFileIsAnErrorAndMovesNothing) {
    EXPECT_FALSE(PreferenceStore::OpenReadOnly(StorePath()).ok());
    EXPECT_FALSE(fs::exists(StorePath().parent_path())) << "nothing is created";

    fs::create_directories(StorePath().parent_path());
    { std::ofstream(StorePath()) << "not a database at all, only text\n"; }
    const auto before = FolderContents(StorePath().parent_path());
    EXPECT_FALSE(PreferenceStore::OpenReadOnly(StorePath()).ok());
    EXPECT_EQ(FolderContents(StorePath().parent_path()), before) << "a damaged file stays where it is";
}

TEST_F(PreferenceStoreTest, UnwritableFolderIsAnErrorAtOpen) {
    // A regular file where the folder should be cannot be written by anyone, root included.
    fs::path blocker = m_folder.path() / "blocker";
    std::ofstream(blocker) << "x";
    auto opened = PreferenceStore::Open(blocker / "preferences.db");
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.status().message().find("blocker"), std::string::npos) << opened.status().message();

    // Permission bits do not stop root, so this part would fail when run as root.
    if (geteuid() != 0) {
        fs::path readOnly = m_folder.path() / "read-only";
        fs::create_directories(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        auto denied = PreferenceStore::Open(readOnly / "preferences.db");
        EXPECT_FALSE(denied.ok());
        EXPECT_NE(denied.status().message().find("cannot be written"), std::string::npos);
    }
}

TEST_F(PreferenceStoreTest, DirectoryAtTheStorePathIsAnError) {
    // This makes a directory of the database path itself, not just of its parent.
    fs::create_directories(StorePath());
    auto opened = PreferenceStore::Open(StorePath());
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.status().message().find("not a file"), std::string::npos);
}

// The value that round `round` writes under key `k`: a length and fill that both depend on the
// round, so a torn or mixed array shows.
std::vector<int> RoundValue(int round, int key) {
    // Round 2 and key 3 give 10 + 5 % 9 = 15 elements of 203. Dividing an element by 100 gives the
    // round back, which holds while keys stay below 100.
    return std::vector<int>(10 + (round + key) % 9, round * 100 + key);
}

constexpr int kKillKeys = 5;

// Writes rounds until killed; after each completed write it reports (round, key) on `pipeOut`.
[[noreturn]] void WriterChild(const fs::path& file, int pipeOut) {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers inherited from the test process. The codes 2, 3 and 4 tell a failed open, store
    // write and report apart.
    auto opened = PreferenceStore::Open(file);
    if (!opened.ok())
        _exit(2);
    auto& store = *opened.value();
    for (int round = 0;; ++round) {
        for (int key = 0; key < kKillKeys; ++key) {
            if (!store.SetIntArray("k" + std::to_string(key), RoundValue(round, key)).ok())
                _exit(3);
            // Reported after SetIntArray has returned, so a report in the pipe stands for a
            // completed write. It is far smaller than PIPE_BUF and therefore enters the pipe whole
            // or not at all.
            int report[2] = {round, key};
            if (write(pipeOut, report, sizeof report) != sizeof report)
                _exit(4);
        }
    }
}

TEST_F(PreferenceStoreTest, WritesSurviveAKilledProcess) {
    // The seed fixes how many reports are awaited in each trial, but where the kill lands still
    // depends on timing. The trials share one store file, so values from an earlier trial may
    // still be in it.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriterChild(StorePath(), fds[1]);
        }
        // The parent must give up its write end: while it stayed open, the draining loop below
        // would never see the end of the pipe and would block.
        close(fds[1]);
        // Let the child complete a random number of writes, then kill it in the middle of whatever
        // it does next.
        int wanted = 1 + static_cast<int>(random() % 150);
        int last[2] = {-1, -1};
        int seen = 0;
        // Waits for 1 to 150 reports, and stops early if the child ends and the pipe runs dry.
        while (seen < wanted) {
            int report[2];
            if (read(fds[0], report, sizeof report) != sizeof report)
                break;
            last[0] = report[0];
            last[1] = report[1];
            ++seen;
        }
        // The child is killed and reaped before the pipe is drained, so no report can be added
        // during the draining and the last one read is final.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Reports still in the pipe are completed writes too.
        int report[2];
        while (read(fds[0], report, sizeof report) == sizeof report) {
            last[0] = report[0];
            last[1] = report[1];
        }
        close(fds[0]);
        // A child that left through one of its own exit codes was not killed by a signal, and the
        // message shows that code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);
        ASSERT_GE(last[0], 0) << "child reported no write";

        auto store = OpenOrDie(StorePath());
        ASSERT_TRUE(store);
        for (int key = 0; key < kKillKeys; ++key) {
            SCOPED_TRACE("key " + std::to_string(key));
            auto value = store->GetIntArray("k" + std::to_string(key));
            // The newest round whose write of this key returned, in this trial.
            int confirmed = key <= last[1] ? last[0] : last[0] - 1;
            // With round 7, key 2 as the last report, keys 0 to 2 are confirmed at round 7 and
            // keys 3 and 4 at round 6. If the last report is from round 0, the keys after it get
            // -1 and are skipped: this trial has not confirmed them, and they may be absent or
            // hold an earlier trial's value.
            if (confirmed < 0)
                continue;
            ASSERT_TRUE(value.has_value());
            ASSERT_FALSE(value->empty());
            // The first element reveals the round, for instance 702 / 100 = 7, and the whole array
            // is then compared with what that round writes, both length and fill.
            int round = (*value)[0] / 100;
            EXPECT_EQ(*value, RoundValue(round, key)) << "torn or mixed array";
            // The child starts from round 0 each trial, so the stored round is the confirmed one
            // or the one after it (a write that landed before its report).
            EXPECT_TRUE(round == confirmed || round == confirmed + 1)
                << "stored round " << round << ", confirmed " << confirmed;
        }
    }
}

}  // namespace
}  // namespace platform
