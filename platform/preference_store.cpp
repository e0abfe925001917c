#include "platform/preference_store.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

// Storage layout. One SQLite table, one row per key:
//
//   CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB)
//
// kind 1: integer, `value` an INTEGER within the 32-bit signed range.
// kind 2: string, `value` TEXT (UTF-8 as written; the bytes are kept exactly, NULs included).
// kind 3: integer array, `value` a BLOB: byte 0 is the array format version (1), bytes 1-4 the
//         element count n as an unsigned 32-bit little-endian number, then n signed 32-bit
//         little-endian integers. Nothing follows.
// kind 4: boolean array, `value` a BLOB: byte 0 the format version (1), bytes 1-4 the count n as
//         above, then n bytes, each 0 (false) or 1 (true). Nothing follows.
// A row whose value does not follow its kind's form reads as absent (nullopt) and is logged once;
// it stays in the file untouched until the key is written again.
//
// The file is in WAL mode with synchronous=FULL: every write is one autocommit transaction whose
// WAL frame is synced before the call returns, so a process killed right after a write keeps it.

namespace platform {

namespace {

constexpr int kKindInt = 1;
constexpr int kKindString = 2;
constexpr int kKindIntArray = 3;
constexpr int kKindBoolArray = 4;
constexpr unsigned char kArrayFormatVersion = 1;
constexpr std::size_t kArrayHeaderSize = 5;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Resets a cached statement when a call is done with it, whatever path it leaves by.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementUse() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return m_statement; }

  private:
    sqlite3_stmt* m_statement;
};

void PutUint32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t ReadUint32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string EncodeIntArray(const std::vector<int>& values) {
    std::string out;
    out.reserve(kArrayHeaderSize + 4 * values.size());
    out.push_back(static_cast<char>(kArrayFormatVersion));
    PutUint32(out, static_cast<std::uint32_t>(values.size()));
    for (int value : values) PutUint32(out, static_cast<std::uint32_t>(value));
    return out;
}

std::string EncodeBoolArray(const std::vector<bool>& values) {
    std::string out;
    out.reserve(kArrayHeaderSize + values.size());
    out.push_back(static_cast<char>(kArrayFormatVersion));
    PutUint32(out, static_cast<std::uint32_t>(values.size()));
    for (bool value : values) out.push_back(value ? 1 : 0);
    return out;
}

// The element count of an array blob whose header is sound and whose length matches
// `elementSize` bytes per element; nullopt otherwise.
std::optional<std::size_t> ArrayCount(const unsigned char* bytes, std::size_t size, std::size_t elementSize) {
    if (bytes == nullptr || size < kArrayHeaderSize || bytes[0] != kArrayFormatVersion)
        return std::nullopt;
    std::size_t count = ReadUint32(bytes + 1);
    if ((size - kArrayHeaderSize) / elementSize != count || (size - kArrayHeaderSize) % elementSize != 0) {
        return std::nullopt;
    }
    return count;
}

std::optional<std::vector<int>> DecodeIntArray(const unsigned char* bytes, std::size_t size) {
    auto count = ArrayCount(bytes, size, 4);
    if (!count)
        return std::nullopt;
    std::vector<int> values(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        values[i] = static_cast<int>(ReadUint32(bytes + kArrayHeaderSize + 4 * i));
    }
    return values;
}

std::optional<std::vector<bool>> DecodeBoolArray(const unsigned char* bytes, std::size_t size) {
    auto count = ArrayCount(bytes, size, 1);
    if (!count)
        return std::nullopt;
    std::vector<bool> values(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        unsigned char byte = bytes[kArrayHeaderSize + i];
        if (byte > 1)
            return std::nullopt;
        values[i] = byte == 1;
    }
    return values;
}

std::string SqliteError(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

class SqlitePreferenceStore final : public PreferenceStore {
  public:
    SqlitePreferenceStore(Database db, std::filesystem::path file)
        : m_db(std::move(db)), m_file(std::move(file)) {}

    Status Prepare() {
        struct {
            Statement* target;
            const char* sql;
        } statements[] = {
            {&m_select, "SELECT kind, value FROM preferences WHERE key = ?1"},
            {&m_upsert,
             "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
             "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
            {&m_delete, "DELETE FROM preferences WHERE key = ?1"},
            {&m_keys, "SELECT key FROM preferences ORDER BY key"},
        };
        for (auto& [target, sql] : statements) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v3(m_db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
                SQLITE_OK) {
                return Status::Error("preference store " + m_file.string() + ": " + SqliteError(m_db.get()));
            }
            target->reset(raw);
        }
        return Status::Ok();
    }

    bool HasKey(const std::string& key) const override {
        StatementUse use(m_select.get());
        BindKey(use.get(), key);
        return sqlite3_step(use.get()) == SQLITE_ROW;
    }

    std::vector<std::string> Keys() const override {
        StatementUse use(m_keys.get());
        std::vector<std::string> keys;
        while (sqlite3_step(use.get()) == SQLITE_ROW) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
            keys.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(use.get(), 0)));
        }
        return keys;
    }

    std::optional<int> GetInt(const std::string& key) const override {
        StatementUse use(m_select.get());
        if (!SelectKind(use.get(), key, kKindInt))
            return std::nullopt;
        if (sqlite3_column_type(use.get(), 1) != SQLITE_INTEGER)
            return Undecodable(key);
        sqlite3_int64 value = sqlite3_column_int64(use.get(), 1);
        if (value < INT32_MIN || value > INT32_MAX)
            return Undecodable(key);
        return static_cast<int>(value);
    }

    std::optional<std::string> GetString(const std::string& key) const override {
        StatementUse use(m_select.get());
        if (!SelectKind(use.get(), key, kKindString))
            return std::nullopt;
        int type = sqlite3_column_type(use.get(), 1);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            return Undecodable(key);
        auto* bytes = static_cast<const char*>(sqlite3_column_blob(use.get(), 1));
        int size = sqlite3_column_bytes(use.get(), 1);
        return std::string(bytes ? bytes : "", static_cast<std::size_t>(size));
    }

    std::optional<std::vector<int>> GetIntArray(const std::string& key) const override {
        StatementUse use(m_select.get());
        if (!SelectKind(use.get(), key, kKindIntArray))
            return std::nullopt;
        if (sqlite3_column_type(use.get(), 1) != SQLITE_BLOB)
            return Undecodable(key);
        auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(use.get(), 1));
        auto values = DecodeIntArray(bytes, static_cast<std::size_t>(sqlite3_column_bytes(use.get(), 1)));
        if (!values)
            return Undecodable(key);
        return values;
    }

    std::optional<std::vector<bool>> GetBoolArray(const std::string& key) const override {
        StatementUse use(m_select.get());
        if (!SelectKind(use.get(), key, kKindBoolArray))
            return std::nullopt;
        if (sqlite3_column_type(use.get(), 1) != SQLITE_BLOB)
            return Undecodable(key);
        auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(use.get(), 1));
        auto values = DecodeBoolArray(bytes, static_cast<std::size_t>(sqlite3_column_bytes(use.get(), 1)));
        if (!values)
            return Undecodable(key);
        return values;
    }

    Status SetInt(const std::string& key, int value) override {
        return Write(key, kKindInt,
                     [value](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 3, value); });
    }

    Status SetString(const std::string& key, const std::string& value) override {
        return Write(key, kKindString, [&value](sqlite3_stmt* statement) {
            return sqlite3_bind_text64(statement, 3, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        });
    }

    Status SetIntArray(const std::string& key, const std::vector<int>& values) override {
        std::string blob = EncodeIntArray(values);
        return Write(key, kKindIntArray, [&blob](sqlite3_stmt* statement) {
            return sqlite3_bind_blob64(statement, 3, blob.data(), blob.size(), SQLITE_TRANSIENT);
        });
    }

    Status SetBoolArray(const std::string& key, const std::vector<bool>& values) override {
        std::string blob = EncodeBoolArray(values);
        return Write(key, kKindBoolArray, [&blob](sqlite3_stmt* statement) {
            return sqlite3_bind_blob64(statement, 3, blob.data(), blob.size(), SQLITE_TRANSIENT);
        });
    }

    Status DeleteKey(const std::string& key) override {
        StatementUse use(m_delete.get());
        BindKey(use.get(), key);
        if (sqlite3_step(use.get()) != SQLITE_DONE)
            return WriteFailed(key);
        m_reportedUndecodable.erase(key);
        return Status::Ok();
    }

  private:
    static void BindKey(sqlite3_stmt* statement, const std::string& key) {
        sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    // Steps the select for `key`; true when a row of `kind` is there. A row of another kind reads
    // as absent for this getter, which is not a decoding fault.
    bool SelectKind(sqlite3_stmt* statement, const std::string& key, int kind) const {
        BindKey(statement, key);
        int result = sqlite3_step(statement);
        if (result != SQLITE_ROW) {
            if (result != SQLITE_DONE) {
                spdlog::error("Preference store {}: reading '{}' failed: {}", m_file.string(), key,
                              SqliteError(m_db.get()));
            }
            return false;
        }
        return sqlite3_column_int(statement, 0) == kind;
    }

    std::nullopt_t Undecodable(const std::string& key) const {
        if (m_reportedUndecodable.insert(key).second) {
            spdlog::error(
                "Preference store {}: the stored value of '{}' cannot be decoded; it reads as absent",
                m_file.string(), key);
        }
        return std::nullopt;
    }

    template <typename Bind>
    Status Write(const std::string& key, int kind, Bind bind) {
        StatementUse use(m_upsert.get());
        BindKey(use.get(), key);
        sqlite3_bind_int(use.get(), 2, kind);
        if (bind(use.get()) != SQLITE_OK || sqlite3_step(use.get()) != SQLITE_DONE)
            return WriteFailed(key);
        m_reportedUndecodable.erase(key);
        return Status::Ok();
    }

    Status WriteFailed(const std::string& key) {
        std::string message = "Preference store " + m_file.string() + ": writing '" + key +
                              "' failed: " + SqliteError(m_db.get());
        spdlog::error("{}", message);
        return Status::Error(message);
    }

    Database m_db;
    std::filesystem::path m_file;
    Statement m_select;
    Statement m_upsert;
    Statement m_delete;
    Statement m_keys;
    // Keys whose undecodable value has been logged; a write of the key clears its entry.
    mutable std::set<std::string> m_reportedUndecodable;
};

enum class OpenOutcome { Ok, NotAStore, Failed };

struct OpenResult {
    OpenOutcome outcome;
    Database db;
    std::string error;
};

OpenResult Fail(OpenOutcome outcome, sqlite3* db, std::string what) {
    return {outcome, nullptr, std::move(what) + ": " + SqliteError(db)};
}

// Opens and checks the file, creating the table on a new file. NotAStore means the file is there
// but is not a sound store of ours; Failed means the disk or folder refused.
OpenResult OpenDatabase(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    int result = sqlite3_open_v2(file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    if (result != SQLITE_OK) {
        return Fail(result == SQLITE_NOTADB || result == SQLITE_CORRUPT ? OpenOutcome::NotAStore
                                                                        : OpenOutcome::Failed,
                    raw, "cannot open");
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);

    auto classify = [](int code) {
        int primary = code & 0xFF;
        return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? OpenOutcome::NotAStore
                                                                     : OpenOutcome::Failed;
    };
    auto exec = [raw](const char* sql) { return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr); };

    // Reading the schema is the first access to the file's pages: a file that is not SQLite fails here.
    if (int code = exec("SELECT count(*) FROM sqlite_master"); code != SQLITE_OK) {
        return Fail(classify(code), raw, "cannot read");
    }
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        return Fail(classify(sqlite3_errcode(raw)), raw, "cannot check");
    }
    Statement checkStatement(check);
    int step = sqlite3_step(check);
    if (step != SQLITE_ROW)
        return Fail(classify(step), raw, "check failed");
    auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    if (!verdict || std::strcmp(verdict, "ok") != 0) {
        // The verdict may run over many lines; its first names the fault well enough for one log line.
        std::string first = verdict ? verdict : "unknown";
        first = first.substr(0, first.find('\n'));
        return {OpenOutcome::NotAStore, nullptr, "damaged: " + first};
    }
    checkStatement.reset();

    if (int code = exec("PRAGMA journal_mode = WAL"); code != SQLITE_OK) {
        return Fail(classify(code), raw, "cannot set the journal");
    }
    if (int code = exec("PRAGMA synchronous = FULL"); code != SQLITE_OK) {
        return Fail(classify(code), raw, "cannot set synchronous writes");
    }
    if (int code = exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, "
                        "kind INTEGER NOT NULL, value BLOB)");
        code != SQLITE_OK) {
        return Fail(classify(code), raw, "cannot create the table");
    }
    // Another program's database that happens to have a table of this name but not our columns.
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT key, kind, value FROM preferences LIMIT 0", -1, &probe, nullptr) !=
        SQLITE_OK) {
        return Fail(OpenOutcome::NotAStore, raw, "unexpected table layout");
    }
    sqlite3_finalize(probe);
    return {OpenOutcome::Ok, std::move(db), {}};
}

// Writes and removes a probe file, so that an unwritable folder is found at start-up.
Status CheckFolderWritable(const std::filesystem::path& folder) {
    std::filesystem::path probe = folder / ".write-check";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out || !(out << 'x') || !out.flush()) {
            return Status::Error("preference store folder " + folder.string() + " cannot be written");
        }
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return Status::Ok();
}

// Renames the damaged file (and its journal files) to "<name>.damaged-<seconds since epoch>[-n]".
StatusOr<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path target;
    std::error_code error;
    for (int attempt = 0;; ++attempt) {
        std::string name = file.filename().string() + ".damaged-" + std::to_string(seconds);
        if (attempt > 0)
            name += "-" + std::to_string(attempt);
        target = file.parent_path() / name;
        if (!std::filesystem::exists(target, error))
            break;
        if (attempt > 1000)
            return Status::Error("no free name to move " + file.string() + " aside");
    }
    std::filesystem::rename(file, target, error);
    if (error)
        return Status::Error("cannot move " + file.string() + " aside: " + error.message());
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path companion = file.string() + suffix;
        if (std::filesystem::exists(companion, error)) {
            std::filesystem::rename(companion, target.string() + suffix, error);
        }
    }
    return target;
}

}  // namespace

StatusOr<std::unique_ptr<PreferenceStore>> PreferenceStore::Open(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Status::Error("preference store folder " + folder.string() +
                             " cannot be made: " + error.message());
    }
    if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
        return Status::Error("preference store path " + file.string() + " is not a file");
    }
    if (Status writable = CheckFolderWritable(folder); !writable.ok())
        return writable;

    OpenResult opened = OpenDatabase(file);
    if (opened.outcome == OpenOutcome::NotAStore) {
        auto moved = MoveAside(file);
        if (!moved.ok())
            return moved.status();
        spdlog::error(
            "Preference store {} was not a readable store ({}); moved it to {} and started a fresh store",
            file.string(), opened.error, moved.value().string());
        opened = OpenDatabase(file);
    }
    if (opened.outcome != OpenOutcome::Ok) {
        return Status::Error("preference store " + file.string() + ": " + opened.error);
    }
    auto store = std::make_unique<SqlitePreferenceStore>(std::move(opened.db), file);
    if (Status prepared = store->Prepare(); !prepared.ok())
        return prepared;
    return std::unique_ptr<PreferenceStore>(std::move(store));
}

StatusOr<std::unique_ptr<PreferenceStore>> PreferenceStore::OpenReadOnly(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return Status::Error("no preference store at " + file.string());
    // A store that nobody has open has no write-ahead log beside it. Opening it read-only would
    // still make the log's index file, so it is opened as immutable instead: nothing can be
    // pending. With the log there (the app is running, or stopped before its checkpoint) the
    // read-only open reads the log's pages too and uses the files as they are.
    const bool logPresent = std::filesystem::exists(file.string() + "-wal", error);
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(file, error).string()) {
        // The URI form needs "?", "#" and "%" escaped in the path.
        if (c == '?' || c == '#' || c == '%') {
            static const char* kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    uri += logPresent ? "?mode=ro" : "?mode=ro&immutable=1";
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(uri.c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    if (result != SQLITE_OK)
        return Status::Error("preference store " + file.string() + ": cannot open: " + SqliteError(raw));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT key, kind, value FROM preferences LIMIT 0", -1, &probe, nullptr) !=
        SQLITE_OK) {
        return Status::Error("preference store " + file.string() +
                             " is not a readable store: " + SqliteError(raw));
    }
    sqlite3_finalize(probe);
    auto store = std::make_unique<SqlitePreferenceStore>(std::move(db), file);
    if (Status prepared = store->Prepare(); !prepared.ok())
        return prepared;
    return std::unique_ptr<PreferenceStore>(std::move(store));
}

}  // namespace platform
