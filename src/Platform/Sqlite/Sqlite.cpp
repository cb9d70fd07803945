/*
 * Puts move-only owners around SQLite handles. A Connection prepares Statements, which are bound,
 * stepped and read column by column, then reset to run again; a Transaction brackets work on a
 * Connection it only refers to, so that Connection must outlive it. Opening throws an Error, while
 * later calls report failure through result codes or empty optionals.
 */
#include "Platform/Sqlite/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace quavel::Sqlite {

Error::Error(std::string call, int code, const std::string& message)
    : CallError(call, code, call + " failed (" + std::to_string(code) + "): " + message) {}

// Each pass takes one lead byte and, from 0xC0 up, the continuation bytes after it. The bytes E2
// 82 AC 41 count as 2; a stray 0x80 counts as 1 by itself.
int64_t characterCount(std::string_view text) {
    int64_t count = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead >= 0xC0)
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return count;
}

// ---- Statement

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Finalizing a null handle does nothing, so an empty or moved-from statement needs no
        // check.
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::bind(int index, std::string_view text) {
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
int Statement::bind(int index, int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
int Statement::bind(int index, int value) { return sqlite3_bind_int(stmt_, index, value); }
int Statement::bind(int index, double value) { return sqlite3_bind_double(stmt_, index, value); }
int Statement::bind(int index, const std::optional<double>& value) {
    return value ? bind(index, *value) : bindNull(index);
}
int Statement::bindNull(int index) { return sqlite3_bind_null(stmt_, index); }

int Statement::step() { return sqlite3_step(stmt_); }

bool Statement::nextRow() { return sqlite3_step(stmt_) == SQLITE_ROW; }
int Statement::reset() { return sqlite3_reset(stmt_); }

std::string Statement::text(int column) const {
    // The text is fetched before its size, because reading it may convert the value to UTF-8 and
    // the byte count must be that of the converted form. Using the count also keeps embedded zero
    // bytes.
    const auto* bytes = sqlite3_column_text(stmt_, column);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}
int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
int Statement::int32(int column) const { return sqlite3_column_int(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::optional<double> Statement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

// ---- Connection

Connection Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(path.c_str(), &db);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and must be closed.
        // The message is copied first, since closing frees it.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Error("sqlite3_open", rc, message);
    }
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), trace_(std::move(other.trace_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        trace_ = std::move(other.trace_);
    }
    return *this;
}

// The v2 close waits for unfinalized statements, so a Statement may be destroyed after its
// Connection.
Connection::~Connection() { sqlite3_close_v2(db_); }

int Connection::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

std::optional<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    // Empty SQL or a lone comment succeeds without producing a statement, so the null check is
    // needed as well. Only the first statement in sql is compiled.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return Statement(stmt);
}

void Connection::trace(std::function<void(const std::string&)> fn) {
    if (!fn) {
        // The hook is removed before the function it points to is freed.
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        trace_.reset();
        return;
    }
    trace_ = std::make_unique<std::function<void(const std::string&)>>(std::move(fn));
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* stmt, void*) -> int {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            (*static_cast<std::function<void(const std::string&)>*>(context))(sql ? sql : "");
            return 0;
        },
        trace_.get());
}

std::string Connection::lastError() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

// ---- Transaction

Transaction::Transaction(Connection& db) : db_(db) { db_.exec("BEGIN"); }

Transaction::~Transaction() {
    if (!done_) db_.exec("ROLLBACK");
}

int Transaction::commit() {
    done_ = true;
    return db_.exec("COMMIT");
}

}  // namespace quavel::Sqlite
