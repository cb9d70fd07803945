#pragma once
// Owners over the SQLite C API: a connection, a prepared statement and a
// transaction scope. Each owner holds one handle, can be moved but not copied,
// and releases the handle in its destructor. None of them is thread-safe: a
// connection and its statements are used from one thread (or one serial queue).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/CallError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quavel::Sqlite {

// A failed SQLite call: the name of the call and SQLite's result code.
class Error : public CallError {
public:
    Error(std::string call, int code, const std::string& message);
    int code() const { return int(CallError::code()); }
};

// The number of characters SQLite's substr() and length() count in a text
// value: a byte below 0xC0 is one character, a byte from 0xC0 up starts one
// that also takes the continuation bytes (10xxxxxx) behind it. For valid UTF-8
// this is the number of code points; for other bytes it still matches SQLite.
int64_t characterCount(std::string_view text);

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding: indexes start at 1; text is copied by SQLite during the call.
    // Each returns SQLite's result code.
    int bind(int index, std::string_view text);
    int bind(int index, int64_t value);
    int bind(int index, int value);
    int bind(int index, double value);
    int bind(int index, const std::optional<double>& value);  // NULL when absent
    int bindNull(int index);

    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // One step; true when it reached a row (false when done or failed).
    bool nextRow();
    // Makes the statement ready to run again; keeps the bindings.
    int reset();

    // Column readers for the current row (index from 0). A NULL text reads
    // as "", a NULL number as 0.
    std::string text(int column) const;
    int64_t int64(int column) const;
    int int32(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    std::optional<double> optionalReal(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    // Opens (and creates when missing) the database file read-write.
    // Throws Error("sqlite3_open", code, message) on failure.
    static Connection open(const std::string& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one or more statements without results; returns SQLite's code.
    int exec(const char* sql);
    // A prepared statement, or nothing when preparing fails.
    std::optional<Statement> prepare(std::string_view sql);

    // Calls fn with the text of every statement as it starts to run (nullptr
    // removes the hook). For tests and diagnostics.
    void trace(std::function<void(const std::string&)> fn);

    std::string lastError() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
    std::unique_ptr<std::function<void(const std::string&)>> trace_;
};

// "BEGIN" on construction; "ROLLBACK" in the destructor unless commit() ran,
// so a transaction left by an exception leaves nothing half-written.
class Transaction {
public:
    explicit Transaction(Connection& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // "COMMIT"; returns SQLite's code.
    int commit();

private:
    Connection& db_;
    bool done_ = false;
};

}  // namespace quavel::Sqlite
