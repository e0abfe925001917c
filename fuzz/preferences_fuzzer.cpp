// The preference store's reading of stored values: any row a damaged or foreign file may hold (any
// kind number, any SQLite value type, any bytes) is read by every getter without a crash, and
// what decodes writes back and reads the same.
//
// Input: byte 0 the row's kind (a byte, so kinds the store never writes occur too), byte 1 the
// SQLite type the value is stored as, the rest the value's bytes.
#include "fuzz/support/fuzz_support.h"
#include "platform/preference_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kKey = "Fuzzed";
constexpr const char* kCopy = "Copy";

struct Store {
    std::unique_ptr<platform::PreferenceStore> store;
    sqlite3* raw = nullptr;  // the same file, to write rows the store would never write
    sqlite3_stmt* insert = nullptr;
};

Store& TheStore() {
    static Store made = [] {
        Store opened;
        const auto file = tilebook::fuzz::ScratchFolder() / platform::kPreferenceFileName;
        auto store = platform::PreferenceStore::Open(file);
        if (!store.ok())
            std::abort();
        opened.store = std::move(store).value();
        if (sqlite3_open(file.c_str(), &opened.raw) != SQLITE_OK)
            std::abort();
        sqlite3_exec(opened.raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(opened.raw,
                               "INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?, ?, ?)", -1,
                               &opened.insert, nullptr) != SQLITE_OK) {
            std::abort();
        }
        return opened;
    }();
    return made;
}

void WriteRow(Store& store, int kind, int type, const std::uint8_t* bytes, std::size_t size) {
    sqlite3_reset(store.insert);
    sqlite3_bind_text(store.insert, 1, kKey, -1, SQLITE_STATIC);
    sqlite3_bind_int(store.insert, 2, kind);
    switch (type) {
        case 0: {
            std::int64_t value = 0;
            std::memcpy(&value, bytes, std::min(size, sizeof value));
            sqlite3_bind_int64(store.insert, 3, value);
            break;
        }
        case 1:
            sqlite3_bind_text64(store.insert, 3, reinterpret_cast<const char*>(bytes), size, SQLITE_TRANSIENT,
                                SQLITE_UTF8);
            break;
        case 2:
            sqlite3_bind_blob64(store.insert, 3, bytes, size, SQLITE_TRANSIENT);
            break;
        case 3: {
            double value = 0;
            std::memcpy(&value, bytes, std::min(size, sizeof value));
            sqlite3_bind_double(store.insert, 3, value);
            break;
        }
        default:
            sqlite3_bind_null(store.insert, 3);
            break;
    }
    if (sqlite3_step(store.insert) != SQLITE_DONE)
        std::abort();
}

template <typename T>
void CheckRoundTrip(const std::optional<T>& value,
                    platform::Status (platform::PreferenceStore::*set)(const std::string&, const T&),
                    std::optional<T> (platform::PreferenceStore::*get)(const std::string&) const) {
    if (!value)
        return;
    platform::PreferenceStore& store = *TheStore().store;
    if (!(store.*set)(kCopy, *value).ok() || (store.*get)(kCopy) != value)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    TheStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    Store& store = TheStore();
    WriteRow(store, static_cast<std::int8_t>(data[0]), data[1] % 5, data + 2, size - 2);
    platform::PreferenceStore& prefs = *store.store;
    if (!prefs.HasKey(kKey))
        std::abort();
    (void)prefs.Keys();
    const std::optional<int> number = prefs.GetInt(kKey);
    const std::optional<std::string> text = prefs.GetString(kKey);
    const auto ints = prefs.GetIntArray(kKey);
    const auto flags = prefs.GetBoolArray(kKey);
    // A key holds one kind: at most one getter reads it.
    if (number.has_value() + text.has_value() + ints.has_value() + flags.has_value() > 1)
        std::abort();
    if (number) {
        if (!prefs.SetInt(kCopy, *number).ok() || prefs.GetInt(kCopy) != number)
            std::abort();
    }
    CheckRoundTrip<std::string>(text, &platform::PreferenceStore::SetString,
                                &platform::PreferenceStore::GetString);
    CheckRoundTrip<std::vector<int>>(ints, &platform::PreferenceStore::SetIntArray,
                                     &platform::PreferenceStore::GetIntArray);
    CheckRoundTrip<std::vector<bool>>(flags, &platform::PreferenceStore::SetBoolArray,
                                      &platform::PreferenceStore::GetBoolArray);
    return 0;
}
