// The pre-update hook, which the system library is built with, is declared only on request.
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include "index/SQLiteConnection.h"

#include "index/SQLiteFailure.h"
#include "platform/Paths.h"

#include <sqlite3.h>

namespace {

// NOMUTEX opens the connection without its own mutex, so each connection must be used by one
// thread at a time.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Throws SQLiteError when the open fails. SQLite may still allocate a handle on failure, so its
// message is read before the handle is closed.
sqlite3* openHandle(const std::string& name, int flags)
{
    // Memory statistics take one process-wide lock on every allocation, which the scan's
    // readers and writer would all queue for. Settable only before SQLite starts; a program
    // that started it already keeps its setting.
    static const bool configured = [] {
        // Runs once per process, under the thread-safe initialization of a function-local static.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : "Unable to open database";
        sqlite3_close(handle);
        throw SQLiteError(result, std::move(message));
    }
    return handle;
}

// Fails with the result; damage to the file is remembered first, so that whoever opens the
// cache next learns of it whichever connection met it.
[[noreturn]] void fail(sqlite3* handle, int result, std::string message)
{
    SQLiteError error(result, std::move(message));
    // Damage is recorded before the throw, so the note survives however the caller handles the
    // error.
    if (SQLiteFailure::isDamage(result))
        if (const char* file = sqlite3_db_filename(handle, "main"))
            SQLiteFailure::noteDamage(file, error.description());
    throw error;
}

} // namespace

// readWrite creates the file if it is absent. The other two modes open it read-only.
SQLiteConnection::SQLiteConnection(const std::string& path, Access access, std::chrono::milliseconds busyTimeout)
{
    if (access == Access::readWrite) {
        handle_ = openHandle(path, openFlags);
    } else if (access == Access::readAlongside) {
        // Never as an immutable file: that would read past the writer's log.
        handle_ = openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    } else {
        // Counting the schema rows forces a real read, which fails when the shared-memory file
        // cannot be had.
        handle_ = openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        // A log-mode database needs its shared-memory file, which a folder that cannot be
        // written may lack: read it then as a file that nothing changes.
        if (sqlite3_exec(handle_, "SELECT COUNT(*) FROM sqlite_schema;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(handle_);
            handle_ = nullptr;
            // The path is percent-encoded because it is now part of a URI, where characters such
            // as '?' and '#' have their own meaning.
            handle_ = openHandle("file:" + Paths::percentEncoded(path) + "?immutable=1",
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
        }
    }
    // A locked database is retried for up to this long before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(handle_, static_cast<int>(busyTimeout.count()));
    // Kept so that the destructor can ask whether this file was found damaged.
    file_ = SQLiteFailure::identityOf(path);
}

SQLiteConnection::~SQLiteConnection()
{
    // A damaged cache is set aside under another name while connections to it may still be
    // open; the last one to close would remove the log and shared memory files by their
    // names, which by then are those of the new cache.
    if (file_ && SQLiteFailure::wasDamaged(*file_)) {
        int persist = 1;
        // PERSIST_WAL leaves the log and shared-memory files in place when the last connection
        // closes.
        sqlite3_file_control(handle_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    // Statements are finalized before the close, because sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    for (auto& [text, statement] : cache_) sqlite3_finalize(statement);
    cache_.clear();
    sqlite3_close(handle_);
}

// Runs every statement in the script in turn, stopping at the first error. SQLite allocates the
// error text, so it is freed with sqlite3_free.
void SQLiteConnection::execute(const std::string& script)
{
    char* error = nullptr;
    const int result = sqlite3_exec(handle_, script.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        fail(handle_, result, std::move(message));
    }
}

// Unlike prepareToRebind(), any parameter the caller leaves unbound reads as NULL, not as an
// earlier call's value.
SQLiteConnection::Statement SQLiteConnection::prepare(std::string_view sql)
{
    Statement statement = prepareToRebind(sql);
    sqlite3_clear_bindings(statement.handle());
    return statement;
}

// Statements are cached by their text. A second request for the same text resets and wraps the
// same handle, so two live Statements of one text share a single cursor.
SQLiteConnection::Statement SQLiteConnection::prepareToRebind(std::string_view sql)
{
    if (auto found = cache_.find(sql); found != cache_.end()) {
        sqlite3_reset(found->second);
        return Statement(found->second);
    }
    std::string text(sql);
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(handle_, text.c_str(), -1, &statement, nullptr);
    // sqlite3_prepare_v2 reports success with a null statement for text that holds no SQL; that
    // case is treated as a failure too.
    if (result != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        fail(handle_, result, sqlite3_errmsg(handle_));
    }
    // Only a prepared statement is cached; a failed one is finalized and never stored.
    cache_.emplace(std::move(text), statement);
    return Statement(statement);
}

namespace {

// Throws directly, without fail(), so a bind error is never recorded as damage.
void checkBound(int result, int index)
{
    if (result != SQLITE_OK) throw SQLiteError(result, "bind failed at " + std::to_string(index));
}

} // namespace

// Binds in vector order from ?1: {5, "x"} sets ?1 to 5 and ?2 to 'x'.
void SQLiteConnection::Statement::bind(const std::vector<SQLValue>& values)
{
    int index = 1;
    for (const auto& value : values) {
        switch (value.kind()) {
        case SQLValue::Kind::integer: bindInteger(index, value.integer()); break;
        case SQLValue::Kind::real: bindReal(index, value.real()); break;
        case SQLValue::Kind::text: bindText(index, value.text()); break;
        case SQLValue::Kind::null: bindNull(index); break;
        }
        ++index;
    }
}

void SQLiteConnection::Statement::bindInteger(int index, std::int64_t value)
{
    checkBound(sqlite3_bind_int64(handle_, index, value), index);
}

void SQLiteConnection::Statement::bindReal(int index, double value)
{
    checkBound(sqlite3_bind_double(handle_, index, value), index);
}

void SQLiteConnection::Statement::bindText(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may change right away.
    checkBound(sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

void SQLiteConnection::Statement::bindTextInPlace(int index, std::string_view value)
{
    // SQLITE_STATIC skips the copy: the bytes must stay alive and unchanged for as long as they
    // are bound.
    checkBound(sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8), index);
}

void SQLiteConnection::Statement::bindNull(int index) { checkBound(sqlite3_bind_null(handle_, index), index); }

// On error the statement is reset before fail() throws, so the cached handle can run again.
bool SQLiteConnection::Statement::step()
{
    const int result = sqlite3_step(handle_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(sqlite3_db_handle(handle_));
    sqlite3_reset(handle_);
    fail(sqlite3_db_handle(handle_), result, std::move(message));
}

// Any row produced is ignored. The reset releases the statement's locks but keeps its bindings.
void SQLiteConnection::Statement::runOnce()
{
    step();
    sqlite3_reset(handle_);
}

void SQLiteConnection::Statement::reset() { sqlite3_reset(handle_); }

std::int64_t SQLiteConnection::Statement::integer(int column) const { return sqlite3_column_int64(handle_, column); }

double SQLiteConnection::Statement::real(int column) const { return sqlite3_column_double(handle_, column); }

std::string SQLiteConnection::Statement::text(int column) const { return std::string(textView(column)); }

// The view points into SQLite's memory and is valid only until the next step or reset. A NULL
// column gives an empty view.
std::string_view SQLiteConnection::Statement::textView(int column) const
{
    const auto* bytes = sqlite3_column_text(handle_, column);
    if (bytes == nullptr) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(handle_, column))};
}

bool SQLiteConnection::Statement::isNull(int column) const
{
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

// Steps to the end, discarding rows, then returns the rows changed by the last INSERT, UPDATE or
// DELETE run on this connection.
std::int64_t SQLiteConnection::run(std::string_view sql, const std::vector<SQLValue>& values)
{
    auto statement = prepare(sql);
    statement.bind(values);
    while (statement.step()) {
    }
    return changes();
}

void SQLiteConnection::query(std::string_view sql, const std::vector<SQLValue>& values,
                             const std::function<void(Statement&)>& row)
{
    auto statement = prepare(sql);
    statement.bind(values);
    while (statement.step()) row(statement);
}

// Returns column 0 of the first row. No rows gives 0, and a NULL value also reads as 0.
std::int64_t SQLiteConnection::scalarInt(std::string_view sql, const std::vector<SQLValue>& values)
{
    std::optional<std::int64_t> first;
    query(sql, values, [&](Statement& row) {
        if (!first) first = row.integer(0);
    });
    return first.value_or(0);
}

std::int64_t SQLiteConnection::changes() const { return sqlite3_changes64(handle_); }

std::int64_t SQLiteConnection::totalChanges() const { return sqlite3_total_changes64(handle_); }

std::int64_t SQLiteConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(handle_); }

bool SQLiteConnection::isAutocommit() const { return sqlite3_get_autocommit(handle_) != 0; }

void SQLiteConnection::rollback() noexcept
{
    // Rolls back only while a transaction is open. Errors are ignored, which keeps the method
    // noexcept.
    if (!isAutocommit()) sqlite3_exec(handle_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

std::string SQLiteConnection::fileName() const
{
    const char* file = sqlite3_db_filename(handle_, "main");
    return file ? std::string(file) : std::string();
}

bool SQLiteConnection::isReadOnly() const { return sqlite3_db_readonly(handle_, "main") == 1; }

void SQLiteConnection::releaseMemory() noexcept { sqlite3_db_release_memory(handle_); }

void SQLiteConnection::checkpoint(Checkpoint mode) noexcept
{
    // Restart waits for readers through the busy handler, while passive never waits. The result is
    // ignored either way.
    const int kind = mode == Checkpoint::restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE;
    sqlite3_wal_checkpoint_v2(handle_, "main", kind, nullptr, nullptr);
}

// Installing a log hook replaces SQLite's automatic checkpoint, which itself runs through this
// hook. Removing the hook with an empty function does not bring that checkpoint back.
void SQLiteConnection::onCommit(std::function<void(int logPages)> hook)
{
    commitHook_ = std::move(hook);
    if (!commitHook_) {
        sqlite3_wal_hook(handle_, nullptr, nullptr);
        return;
    }
    sqlite3_wal_hook(
        handle_,
        [](void* self, sqlite3*, const char*, int logPages) {
            static_cast<SQLiteConnection*>(self)->commitHook_(logPages);
            return SQLITE_OK;
        },
        this);
}

namespace {

// Any operation other than insert or delete is reported as an update.
SQLiteConnection::RowWrite rowWriteOf(int operation)
{
    using RowWrite = SQLiteConnection::RowWrite;
    if (operation == SQLITE_INSERT) return RowWrite::insert;
    return operation == SQLITE_DELETE ? RowWrite::remove : RowWrite::update;
}

// A missing value and an SQL NULL both give nullopt.
std::optional<std::int64_t> integerOf(sqlite3_value* value)
{
    if (!value || sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    return sqlite3_value_int64(value);
}

} // namespace

// SQLite calls the update hook after each row written to a rowid table, but not for WITHOUT ROWID
// tables.
void SQLiteConnection::onRowWrite(std::function<void(RowWrite, std::string_view table)> hook)
{
    rowHook_ = std::move(hook);
    if (!rowHook_) {
        sqlite3_update_hook(handle_, nullptr, nullptr);
        return;
    }
    sqlite3_update_hook(
        handle_,
        [](void* self, int operation, const char*, const char* table, sqlite3_int64) {
            static_cast<SQLiteConnection*>(self)->rowHook_(rowWriteOf(operation), table);
        },
        this);
}

// Valid only inside the pre-update callback. An insert has no old values, so it gives nullopt.
std::optional<std::int64_t> SQLiteConnection::RowChange::before(int column) const
{
    sqlite3_value* value = nullptr;
    return sqlite3_preupdate_old(handle, column, &value) == SQLITE_OK ? integerOf(value) : std::nullopt;
}

std::optional<std::int64_t> SQLiteConnection::RowChange::after(int column) const
{
    sqlite3_value* value = nullptr;
    return sqlite3_preupdate_new(handle, column, &value) == SQLITE_OK ? integerOf(value) : std::nullopt;
}

void SQLiteConnection::onRowChange(std::function<void(const RowChange&)> hook)
{
    changeHook_ = std::move(hook);
    if (!changeHook_) {
        sqlite3_preupdate_hook(handle_, nullptr, nullptr);
        return;
    }
    sqlite3_preupdate_hook(
        handle_,
        [](void* self, sqlite3* handle, int operation, const char*, const char* table, sqlite3_int64 rowID,
           sqlite3_int64 newRowID) {
            // rowID names the row being written: an insert's new id, otherwise the old one.
            // newRowID equals rowID for a delete, so an update that moves row 7 to 9 gives 7 and
            // 9.
            const RowChange change{.write = rowWriteOf(operation),
                                   .table = table,
                                   .rowID = operation == SQLITE_INSERT ? newRowID : rowID,
                                   .newRowID = operation == SQLITE_DELETE ? rowID : newRowID,
                                   .handle = handle};
            static_cast<SQLiteConnection*>(self)->changeHook_(change);
        },
        this);
}

// Checked every 1000 virtual machine steps. A true flag interrupts the running statement with
// SQLITE_INTERRUPT, so `stop` must outlive the handler, which any later call replaces.
void SQLiteConnection::interruptWhen(const std::atomic<bool>& stop)
{
    sqlite3_progress_handler(
        handle_, 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&stop));
}
