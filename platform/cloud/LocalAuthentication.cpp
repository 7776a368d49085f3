/*
 * Keeps password accounts and provider-linked accounts in one SQLite file, along with a session
 * row naming the signed-in one. AccountDatabase owns the connection and serialises its use with
 * its own mutex; LocalAuthentication keeps a copy of the signed-in account in current_ under a
 * separate mutex. A sign-in does its hashing and file work in the background, writes the session
 * row, and only then updates current_. Mailed codes take another path: mailLink stores the hash of
 * a random code and mails the code itself, and verifyEmail or resetPassword later spends it in one
 * transaction. The coroutines hold a shared_ptr to the object, so it must be owned by one.
 */
#include "platform/cloud/LocalAuthentication.h"

#include "platform/cloud/DocumentId.h"
#include "platform/cloud/IdToken.h"
#include "platform/runtime/DatabaseFiles.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::cloud {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// Applies to new hashes only: a stored salt is read back at whatever length it has, so changing
// this leaves existing accounts working.
constexpr std::size_t saltLength = 16;
// Part of the stored format. matches refuses a hash of any other length, so a new value here would
// make the passwords already in the file stop matching.
constexpr std::size_t hashLength = 32;
// The schema text in migrate writes this number as a literal, so the two must change together.
// With 3 here and 2 there, a new file would be stamped 2 and refused the next time it is opened,
// because only 0, 1 and this value are accepted.
constexpr int schemaVersion = 2;

using Bytes = std::vector<unsigned char>;

// The cost is kept beside each hash, so accounts hashed under an earlier setting can still be
// checked after the default changes.
struct PasswordHash {
    Bytes salt;
    Bytes hash;
    ScryptParameters cost;
};

// One line of the accounts table in memory; findLocked builds it and insertLocked writes it.
struct AccountRow {
    Account account;
    std::optional<PasswordHash> password;  // none for accounts of an identity provider
};

// Used for created_at. The expiry of mailed codes goes through seconds() instead, so the two kinds
// of column hold different units and must not be compared.
std::int64_t toNanoseconds(Date date) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}
Date fromNanoseconds(std::int64_t ns) {
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds{ns})};
}

// Turns a password into hashLength bytes with scrypt. The same password, salt and cost give the
// same bytes, which is what lets matches recompute a stored hash. An unsupported cost is refused
// first, since it would otherwise size the memory limit below. With n = 16384, r = 8 and p = 1
// that limit is 128 * 8 * 16387 + 1048576 = 17828864 bytes, about 17 MiB.
Bytes derive(std::string_view password, const Bytes& salt, const ScryptParameters& cost) {
    if (!cost.isSupported()) throw AuthError(AuthError::Code::internal);
    // What scrypt needs (its V and B arrays) plus room for its small buffers; bounded by
    // isSupported to 4 GiB at the very most.
    const std::uint64_t maxmem = 128 * cost.r * (cost.n + cost.p + 2) + (std::uint64_t{1} << 20);
    Bytes key(hashLength);
    if (libcrypto().EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), cost.n, cost.r, cost.p,
                                   maxmem, key.data(), key.size()) != 1)
        throw AuthError(AuthError::Code::internal);
    return key;
}

// Draws a new salt on each call, so two accounts with the same password end up with different
// hashes. A failing random source throws rather than leaving the zero-filled salt in use.
PasswordHash hashPassword(std::string_view password, const ScryptParameters& cost) {
    PasswordHash result{Bytes(saltLength), {}, cost};
    if (!runtime::fillSecureRandom(result.salt))
        throw AuthError(AuthError::Code::internal);
    result.hash = derive(password, result.salt, cost);
    return result;
}

// Recomputes the hash with the stored salt and cost, not the current default. The length test has
// to come first because the comparison reads hashLength bytes from both sides.
bool matches(std::string_view password, const PasswordHash& stored) {
    if (stored.hash.size() != hashLength) return false;
    Bytes candidate = derive(password, stored.salt, stored.cost);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp, so the
    // duration does not show how much of the hash agreed.
    const bool same = libcrypto().CRYPTO_memcmp(candidate.data(), stored.hash.data(), hashLength) == 0;
    libcrypto().OPENSSL_cleanse(candidate.data(), candidate.size());
    return same;
}

// Applied to new accounts only; signing in does not enforce these limits. The address is tested
// before the password, so when both are bad the person hears about the address.
void checkNewCredentials(std::string_view email, std::string_view password) {
    if (!isValidEmail(email)) throw AuthError(AuthError::Code::invalidEmail);
    if (password.size() < minimumPasswordLength) throw AuthError(AuthError::Code::weakPassword);
    if (password.size() > maximumPasswordLength)
        throw AuthError(AuthError::Code::weakPassword,
                        "The password must be at most " + std::to_string(maximumPasswordLength) + " characters long.");
}

}  // namespace

// The bit test is zero for powers of two: 16384 & 16383 is 0, while 12 & 11 is 8 and refused. It
// is also zero for 0 and 1, hence the separate n >= 2. The upper bounds cap the memory and time
// that one hash can take, including with costs read from the file.
bool ScryptParameters::isSupported() const {
    const bool powerOfTwo = n >= 2 && (n & (n - 1)) == 0;
    return powerOfTwo && n <= (std::uint64_t{1} << 20) && r >= 1 && r <= 32 && p >= 1 && p <= 16;
}

namespace detail {

// The SQLite file of accounts and the signed-in account. Every member locks, so background
// threads may share it.
class AccountDatabase {
public:
    // Opens an existing file at once on the calling thread, so its errors come straight out of
    // here. For an empty or new file the errors of the set-up surface later, from the first member
    // that calls locked().
    static std::unique_ptr<AccountDatabase> open(const std::filesystem::path& file) {
        std::unique_ptr<AccountDatabase> db(new AccountDatabase());
        try {
            // A new file holds no account and nobody signed in: it is set up on a thread of its
            // own, which only the first use of the file waits for (platform/runtime/DatabaseFiles.h).
            if (auto setUp = runtime::setUpIfEmpty(file, [raw = db.get(), file] { raw->connect(file); })) {
                // The set-up thread holds a raw pointer to this object. Returning the unique_ptr
                // does not move the object itself, and the destructor waits for the thread, so the
                // pointer stays valid for as long as it is used.
                db->empty_ = true;
                db->ready_ = std::move(*setUp);
                return db;
            }
        } catch (const std::system_error& error) {
            throw AuthError(AuthError::Code::unavailable,
                            "cannot open the account file " + file.string() + ": " + error.code().message());
        }
        db->connect(file);
        return db;
    }

    // Waits for a set-up still running, which would otherwise write to a destroyed object. It uses
    // wait and not get, because get would rethrow a failed set-up out of a destructor. Closing a
    // null db_ does nothing.
    ~AccountDatabase() {
        if (ready_.valid()) ready_.wait();
        sqlite3_close_v2(db_);
    }

    // Whether the file held nothing when opened: no account, nobody signed in.
    bool heldNothing() const { return empty_; }
    AccountDatabase(const AccountDatabase&) = delete;
    AccountDatabase& operator=(const AccountDatabase&) = delete;

    // Inserts the account and signs it in, in one transaction.
    void insertSignedIn(const AccountRow& row) {
        // The lock is declared before the transaction, here and in the other members that use
        // both. Locals are destroyed in reverse order, so a rollback still runs with the mutex
        // held.
        auto lock = locked();
        Transaction transaction(*this);
        // Throws emailAlreadyInUse when the address is taken. The transaction then rolls back and
        // whoever was signed in before stays in the session row.
        insertLocked(row);
        setSessionLocked(row.account.uid);
        transaction.commit();
    }

    // The email column is declared COLLATE NOCASE, so this comparison ignores the case of ASCII
    // letters: "Ana" finds an address stored with "ana".
    std::optional<AccountRow> findByEmail(const std::string& email) {
        auto lock = locked();
        return findLocked("email = ?", email);
    }

    std::optional<AccountRow> find(const std::string& uid) {
        auto lock = locked();
        return findLocked("uid = ?", uid);
    }

    // The signed-in account's row, or nothing (a session whose account is gone counts as none).
    std::optional<AccountRow> sessionAccount() {
        auto lock = locked();
        Statement select(*this, "SELECT uid FROM session WHERE id = 1");
        if (select.step() != SQLITE_ROW) return std::nullopt;
        // Runs a second statement while the first is still open. text() has copied the uid into a
        // string of its own, so it does not depend on the first statement's row.
        return findLocked("uid = ?", select.text(0));
    }

    // Makes this uid the signed-in one, or nobody for nullopt. It does not check that the account
    // exists; sessionAccount treats a dangling uid as no session. A single statement is atomic by
    // itself, so there is no explicit transaction.
    void setSession(const std::optional<std::string>& uid) {
        auto lock = locked();
        setSessionLocked(uid);
    }

    // Removes the account and the session, in one transaction.
    void removeSignedIn(const std::string& uid) {
        auto lock = locked();
        Transaction transaction(*this);
        Statement remove(*this, "DELETE FROM accounts WHERE uid = ?");
        remove.bind(1, uid);
        // Deleting a uid that has no row also ends in SQLITE_DONE, so removing an account that is
        // already gone succeeds.
        if (remove.step() != SQLITE_DONE) fail("cannot delete the account");
        // The tables declare no foreign keys, so nothing cascades. An identity link left behind
        // would send the next provider sign-in to an account that no longer exists, which
        // signInWithProvider reports as an internal error.
        for (const char* sql : {"DELETE FROM identities WHERE uid = ?", "DELETE FROM link_codes WHERE uid = ?"}) {
            Statement dependent(*this, sql);
            dependent.bind(1, uid);
            dependent.run();
        }
        setSessionLocked(std::nullopt);
        transaction.commit();
    }

    // Inserts an identity provider's new account, links it to (issuer, subject) and signs it in.
    void insertLinkedSignedIn(const AccountRow& row, const std::string& issuer, const std::string& subject) {
        // All three writes stand or fall together. If the address already belongs to another
        // account, insertLocked throws and no link is made, so a provider sign-in is not merged
        // into an existing account merely because the addresses match. If two first sign-ins of
        // the same identity race, the (issuer, subject) key refuses the second link and its
        // account row is rolled back too.
        auto lock = locked();
        Transaction transaction(*this);
        insertLocked(row);
        Statement link(*this, "INSERT INTO identities(issuer, subject, uid) VALUES(?, ?, ?)");
        link.bind(1, issuer);
        link.bind(2, subject);
        link.bind(3, row.account.uid);
        link.run();
        setSessionLocked(row.account.uid);
        transaction.commit();
    }

    // Looks the identity up by issuer and subject together, because a subject is unique only
    // within its issuer.
    std::optional<std::string> linkedAccount(const std::string& issuer, const std::string& subject) {
        auto lock = locked();
        Statement select(*this, "SELECT uid FROM identities WHERE issuer = ? AND subject = ?");
        select.bind(1, issuer);
        select.bind(2, subject);
        const int rc = select.step();
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail("cannot read the account file");
        return select.text(0);
    }

    // Takes the hash of the code, not the code, and an expiry in whole seconds since the epoch.
    // Earlier codes of the account are left in place, so several mailed links can be good at the
    // same time.
    void insertCode(const std::string& hash, const std::string& uid, const std::string& purpose, std::int64_t expires) {
        auto lock = locked();
        Statement insert(*this, "INSERT INTO link_codes(code_hash, uid, purpose, expires_at) VALUES(?, ?, ?, ?)");
        insert.bind(1, hash);
        insert.bind(2, uid);
        insert.bind(3, purpose);
        insert.bind(4, expires);
        insert.run();
    }

    void removeCode(const std::string& hash) {
        auto lock = locked();
        Statement remove(*this, "DELETE FROM link_codes WHERE code_hash = ?");
        remove.bind(1, hash);
        remove.run();
    }

    // The part of a link_codes row that a caller needs to judge the code; expires is in seconds
    // since the epoch.
    struct Code {
        std::string uid;
        std::int64_t expires = 0;
    };
    // The code's account and expiry when it is there for `purpose`.
    std::optional<Code> findCode(const std::string& hash, const std::string& purpose) {
        auto lock = locked();
        return findCodeLocked(hash, purpose);
    }

    // Spends a verification code: removes it and, when it was still good at `now`, marks the
    // address verified. The account's uid when it was good.
    std::optional<std::string> spendVerification(const std::string& hash, std::int64_t now, bool& expired) {
        auto lock = locked();
        Transaction transaction(*this);
        auto code = findCodeLocked(hash, "verify");
        expired = false;
        // Nothing has been written yet, so leaving here merely rolls back an empty transaction.
        // With expired still false, the caller reads the empty result as an invalid code.
        if (!code) return std::nullopt;
        Statement remove(*this, "DELETE FROM link_codes WHERE code_hash = ?");
        remove.bind(1, hash);
        remove.run();
        // A code is still good in the very second it expires: with expires = 1000 it passes at
        // 1000 and fails at 1001.
        if (code->expires < now) {
            expired = true;
            // The commit keeps the removal of the expired code. A second click on the same link
            // therefore finds no row and is reported as invalid rather than expired.
            transaction.commit();
            return std::nullopt;
        }
        Statement verify(*this, "UPDATE accounts SET email_verified = 1 WHERE uid = ?");
        verify.bind(1, code->uid);
        verify.run();
        transaction.commit();
        return code->uid;
    }

    // Spends a reset code and every other code of its account, and stores the new password.
    LinkOutcome spendReset(const std::string& hash, std::int64_t now, const PasswordHash& password) {
        // Looks the code up again inside the transaction, although resetPassword has already
        // checked it, because hashing takes time in between. When two resets race with one code,
        // the first deletes it and the second gets invalid.
        auto lock = locked();
        Transaction transaction(*this);
        auto code = findCodeLocked(hash, "reset");
        if (!code) return LinkOutcome::invalid;
        if (code->expires < now) {
            Statement remove(*this, "DELETE FROM link_codes WHERE code_hash = ?");
            remove.bind(1, hash);
            remove.run();
            transaction.commit();
            return LinkOutcome::expired;
        }
        // Overwrites whatever the password columns held. For an account made through a provider
        // they were NULL, so a reset gives it a password to sign in with beside its provider.
        Statement update(*this, "UPDATE accounts SET salt = ?, password_hash = ?, scrypt_n = ?, scrypt_r = ?, scrypt_p = ? "
                                "WHERE uid = ?");
        update.bind(1, password.salt);
        update.bind(2, password.hash);
        update.bind(3, static_cast<std::int64_t>(password.cost.n));
        update.bind(4, static_cast<std::int64_t>(password.cost.r));
        update.bind(5, static_cast<std::int64_t>(password.cost.p));
        update.bind(6, code->uid);
        update.run();
        // Deletes by uid, not by code, so older reset links and pending verification links of the
        // account end here as well.
        Statement spend(*this, "DELETE FROM link_codes WHERE uid = ?");
        spend.bind(1, code->uid);
        spend.run();
        transaction.commit();
        return LinkOutcome::done;
    }

private:
    // The caller must hold the lock. The purpose is part of the condition, so a verification code
    // is not found when presented as a reset code. The strings are copied out before the statement
    // is finalized on return.
    std::optional<Code> findCodeLocked(const std::string& hash, const std::string& purpose) {
        Statement select(*this, "SELECT uid, expires_at FROM link_codes WHERE code_hash = ? AND purpose = ?");
        select.bind(1, hash);
        select.bind(2, purpose);
        const int rc = select.step();
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail("cannot read the account file");
        return Code{select.text(0), select.integer(1)};
    }

    // The caller must hold the lock and have a transaction open, since the callers add a session
    // row and perhaps an identity link that belong to the same change.
    void insertLocked(const AccountRow& row) {
        Statement insert(*this,
                         "INSERT INTO accounts(uid, email, salt, password_hash, scrypt_n, scrypt_r, scrypt_p, "
                         "created_at, email_verified) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, row.account.uid);
        // NULL values do not collide under UNIQUE in SQLite, so many accounts without an address
        // can coexist. An empty string would be accepted only once.
        row.account.email ? insert.bind(2, *row.account.email) : insert.bindNull(2);
        if (row.password) {
            insert.bind(3, row.password->salt);
            insert.bind(4, row.password->hash);
            insert.bind(5, static_cast<std::int64_t>(row.password->cost.n));
            insert.bind(6, static_cast<std::int64_t>(row.password->cost.r));
            insert.bind(7, static_cast<std::int64_t>(row.password->cost.p));
        } else {
            // Covers salt, hash and the three cost columns. findLocked takes a NULL hash to mean
            // the account has no password.
            for (int i = 3; i <= 7; ++i) insert.bindNull(i);
        }
        row.account.creationDate ? insert.bind(8, toNanoseconds(*row.account.creationDate)) : insert.bindNull(8);
        insert.bind(9, std::int64_t{row.account.isEmailVerified ? 1 : 0});
        const int rc = insert.step();
        if (rc == SQLITE_CONSTRAINT) throw AuthError(AuthError::Code::emailAlreadyInUse);
        if (rc != SQLITE_DONE) fail("cannot save the account");
    }

    // Owns one prepared statement and finalizes it at the end of its scope. Parameters are
    // numbered from 1 and result columns from 0, as in SQLite itself. Use it only with the mutex
    // held.
    class Statement {
    public:
        Statement(AccountDatabase& db, const char* sql) : db_(db) {
            // When preparing fails, SQLite sets the statement pointer to null. The throw from this
            // constructor skips the destructor, but there is nothing to finalize.
            if (sqlite3_prepare_v2(db.db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) db.fail("cannot read the account file");
        }
        ~Statement() { sqlite3_finalize(stmt_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        void bind(int i, const std::string& text) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may be a
            // temporary or change before step().
            sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        void bind(int i, const Bytes& bytes) {
            sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        void bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
        void bindNull(int i) { sqlite3_bind_null(stmt_, i); }
        int step() { return sqlite3_step(stmt_); }
        // For statements that return no rows. One that did would stop at SQLITE_ROW and be
        // reported as a failure.
        void run() {
            if (step() != SQLITE_DONE) db_.fail("cannot write the account file");
        }

        bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
        std::string text(int column) const {
            // The text is fetched before its byte count on purpose: sqlite3_column_text may
            // convert the value, and the count is then that of the converted text. NULL reads as
            // an empty string, so use isNull where the difference matters.
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
            return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
        }
        Bytes blob(int column) const {
            const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
            return data ? Bytes(data, data + sqlite3_column_bytes(stmt_, column)) : Bytes();
        }
        std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

    private:
        AccountDatabase& db_;
        sqlite3_stmt* stmt_ = nullptr;
    };

    // Rolls back on scope exit unless commit() succeeded, so an exception between the writes
    // undoes all of them.
    class Transaction {
    public:
        // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first
        // write, where a transaction that has already read can fail because another connection
        // wrote in between. If BEGIN itself fails, the constructor throws and no rollback runs.
        explicit Transaction(AccountDatabase& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }
        ~Transaction() {
            // Calls sqlite3_exec directly because execute() throws on errors, which a destructor
            // must not do.
            if (!committed_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            // If COMMIT fails, committed_ stays false and the destructor rolls back.
            db_.execute("COMMIT");
            committed_ = true;
        }

    private:
        AccountDatabase& db_;
        bool committed_ = false;
    };

    AccountDatabase() = default;

    // Runs either on the thread that called open or on the set-up thread of a new file. It takes
    // no lock: in the first case nobody else has the object yet, and in the second locked() holds
    // others back until it is done.
    void connect(const std::filesystem::path& file) {
        // NOMUTEX turns off SQLite's own locking of the connection, which makes mutex_ the only
        // thing that keeps two threads from using it at once.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
        // SQLite usually hands back a handle even when opening fails, so the message can be read
        // from it and the destructor closes it. Only when no memory was left is db_ null, which
        // fail() allows for.
        if (rc != SQLITE_OK) fail("cannot open the account file " + file.string());
        migrate(file);
    }

    // Waits until a new file is set up (throwing its AuthError if that failed), then locks.
    std::unique_lock<std::mutex> locked() {
        // get() on a shared_future can be called repeatedly. After a failed set-up each later call
        // throws the same error again instead of working on a half-prepared file. The wait comes
        // before the lock, so mutex_ is not held during it.
        if (ready_.valid()) ready_.get();
        return std::unique_lock(mutex_);
    }

    // Call it right after the SQLite call that failed, with the lock still held: the message
    // describes the connection's latest call, and another one would replace it.
    [[noreturn]] void fail(const std::string& what) const {
        throw AuthError(AuthError::Code::unavailable, what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }

    void execute(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot write the account file");
    }

    void migrate(const std::filesystem::path& file) {
        // Lets a statement wait up to five seconds for a lock held by another connection before it
        // gives up. Set first, so the steps below benefit from it too.
        sqlite3_busy_timeout(db_, 5000);
        // As the other stores of the data folder: a write-ahead log that commits without waiting
        // for the disk. A crash of the app loses no commit; a power cut may drop the last ones
        // (an account made or a sign-in just before it) but never damages the file.
        execute("PRAGMA synchronous = NORMAL");
        // The result is deliberately not checked through execute(): where a write-ahead log is not
        // possible, SQLite keeps its previous journal mode and the file can still be used.
        sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        Statement version(*this, "PRAGMA user_version");
        // SQLite reports 0 for a file that never had a version set. A version that cannot be read
        // becomes -1, which the test below refuses, so such a file is not given new tables.
        const std::int64_t current = version.step() == SQLITE_ROW ? version.integer(0) : -1;
        if (current == schemaVersion) return;
        if (current != 0 && current != 1)
            throw AuthError(AuthError::Code::unavailable, file.string() + " is not an account file this version reads");
        // Password columns may be empty and the address is optional, so accounts of an identity
        // provider fit the same table. Version 2 adds the provider links and the mail codes; a
        // version 1 file keeps its accounts and session as they are.
        const std::string schema = std::string("BEGIN IMMEDIATE;") +
            (current == 0 ?
            "CREATE TABLE IF NOT EXISTS accounts("
            "  uid TEXT PRIMARY KEY NOT NULL,"
            "  email TEXT UNIQUE COLLATE NOCASE,"
            "  salt BLOB, password_hash BLOB, scrypt_n INTEGER, scrypt_r INTEGER, scrypt_p INTEGER,"
            "  created_at INTEGER,"
            "  email_verified INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS session(id INTEGER PRIMARY KEY CHECK (id = 1), uid TEXT NOT NULL);" : "") +
            "CREATE TABLE IF NOT EXISTS identities("
            "  issuer TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL,"
            "  PRIMARY KEY (issuer, subject));"
            "CREATE TABLE IF NOT EXISTS link_codes("
            "  code_hash TEXT PRIMARY KEY NOT NULL, uid TEXT NOT NULL, purpose TEXT NOT NULL,"
            "  expires_at INTEGER NOT NULL);"
            "PRAGMA user_version = 2;"
            "COMMIT;";
        // The script carries its own BEGIN and COMMIT, and the version number is written inside
        // them, so an interruption leaves either the old file or the complete new one. IF NOT
        // EXISTS lets a second opener that read the old version at the same moment run it again
        // without harm.
        if (sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Copied before the rollback, because the next SQLite call replaces the connection's
            // message.
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw AuthError(AuthError::Code::unavailable, "cannot set up the account file " + file.string() + ": " + message);
        }
    }

    // The condition is pasted into the SQL, so it must be a constant from this class such as "uid
    // = ?", with exactly one placeholder. The value from outside is bound and never becomes part
    // of the statement.
    std::optional<AccountRow> findLocked(const std::string& where, const std::string& value) {
        Statement select(*this, ("SELECT uid, email, salt, password_hash, scrypt_n, scrypt_r, scrypt_p, created_at, "
                                 "email_verified FROM accounts WHERE " + where).c_str());
        select.bind(1, value);
        const int rc = select.step();
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail("cannot read the account file");
        AccountRow row;
        row.account.uid = select.text(0);
        if (!select.isNull(1)) row.account.email = select.text(1);
        if (!select.isNull(3)) {
            // Kept signed for the range check that follows, because a negative number cast to
            // unsigned turns into a huge one: -1 becomes 18446744073709551615. The internal code
            // thrown for a damaged row is the one LocalAuthentication::open catches to start with
            // nobody signed in.
            const std::int64_t n = select.integer(4), r = select.integer(5), p = select.integer(6);
            row.password = PasswordHash{select.blob(2), select.blob(3),
                                        ScryptParameters{static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(r),
                                                         static_cast<std::uint64_t>(p)}};
            // A row whose cost is out of range is damaged; hashing with it could exhaust memory.
            if (n <= 0 || r <= 0 || p <= 0 || !row.password->cost.isSupported() || row.password->salt.empty())
                throw AuthError(AuthError::Code::internal);
        }
        if (!select.isNull(7)) row.account.creationDate = fromNanoseconds(select.integer(7));
        row.account.isEmailVerified = select.integer(8) != 0;
        return row;
    }

    // The caller must hold the lock. The table's CHECK (id = 1) allows a single row, so signing in
    // replaces the previous uid instead of adding a second session.
    void setSessionLocked(const std::optional<std::string>& uid) {
        if (uid) {
            Statement upsert(*this, "INSERT INTO session(id, uid) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET uid = excluded.uid");
            upsert.bind(1, *uid);
            upsert.run();
        } else {
            Statement remove(*this, "DELETE FROM session");
            remove.run();
        }
    }

    // Reading this without having gone through locked() could see it before the set-up thread has
    // written it.
    sqlite3* db_ = nullptr;  // set by the set-up thread of a new file, which ready_ waits for
    // Guards the connection and is not recursive. The members ending in Locked expect it to be
    // held and must not call the public ones that take it.
    std::mutex mutex_;
    // Written in open() before the object is handed out and not changed later, so heldNothing()
    // reads it without the lock and without waiting for the set-up.
    bool empty_ = false;
    std::shared_future<void> ready_;  // a new file's set-up; none for a file that was there
};

}  // namespace detail

LocalAuthentication::LocalAuthentication(std::unique_ptr<detail::AccountDatabase> db,
                                         std::shared_ptr<runtime::Clock> clock, ScryptParameters cost)
    : db_(std::move(db)), clock_(std::move(clock)), cost_(cost) {}

// Defined here, where AccountDatabase is complete; a unique_ptr cannot delete a type that is only
// declared.
LocalAuthentication::~LocalAuthentication() = default;

// Restores the account that was signed in when the app last ran. The cost is checked before the
// file is touched, so a bad setting is a std::invalid_argument and leaves no file behind.
std::shared_ptr<LocalAuthentication> LocalAuthentication::open(const std::filesystem::path& file,
                                                               std::shared_ptr<runtime::Clock> clock,
                                                               ScryptParameters cost) {
    if (!cost.isSupported()) throw std::invalid_argument("unsupported scrypt parameters");
    auto db = detail::AccountDatabase::open(file);
    std::optional<Account> current;
    try {
        // Skipping the query for a new file is what keeps start-up short: sessionAccount() would
        // block in locked() until the background set-up had finished.
        if (!db->heldNothing())
            if (auto row = db->sessionAccount()) current = row->account;
    } catch (const AuthError& e) {
        // A damaged signed-in row must not keep the app from starting: nobody is signed in.
        if (e.code != AuthError::Code::internal) throw;
    }
    std::shared_ptr<LocalAuthentication> auth(new LocalAuthentication(std::move(db), std::move(clock), cost));
    // Set without the mutex because no other thread can have the object yet.
    auth->current_ = std::move(current);
    return auth;
}

// Returns a copy, so the result stays as it was when another thread signs in or out afterwards.
std::optional<Account> LocalAuthentication::currentAccount() const {
    std::lock_guard lock(mutex_);
    return current_;
}

// Takes mutex_ itself, so do not call it while holding that lock. It changes memory only; the
// session row is written separately and beforehand.
void LocalAuthentication::setCurrent(std::optional<Account> account) {
    std::lock_guard lock(mutex_);
    current_ = std::move(account);
}

// Hands the work to a coroutine that receives the owning shared_ptr and its arguments by value.
// They live in the coroutine's frame, so the object and the strings outlast any suspension, even
// if the caller drops its own reference.
runtime::Task<Account> LocalAuthentication::createAccount(std::string email, std::string password) {
    return create(shared_from_this(), std::move(email), std::move(password));
}

runtime::Task<Account> LocalAuthentication::create(std::shared_ptr<LocalAuthentication> self, std::string email,
                                                   std::string password) {
    // Refuses bad input before any hashing is queued. Whether the address is free is not asked
    // here: the unique column decides that at the insert, which leaves no gap between asking and
    // writing.
    checkNewCredentials(email, password);
    Account account{generateDocumentId(), email, self->clock_->now(), false};
    // The awaiter is named: GCC 12 destroys a temporary awaiter of the co_await expression twice,
    // which frees the strings its lambda captured twice.
    auto work = runtime::background([self, account, password = std::move(password)]() mutable {
        AccountRow row{account, hashPassword(password, self->cost_)};
        libcrypto().OPENSSL_cleanse(password.data(), password.size());
        self->db_->insertSignedIn(row);
        return account;
    });
    Account created = co_await work;
    // Reached only after the transaction has committed. If hashing or the insert failed, co_await
    // has thrown and current_ is as before.
    self->setCurrent(created);
    co_return created;
}

runtime::Task<Account> LocalAuthentication::signIn(std::string email, std::string password) {
    return signInWith(shared_from_this(), std::move(email), std::move(password));
}

// An unknown address, an address that is not valid, an account without a password and a wrong
// password all end in the same invalidCredential error.
runtime::Task<Account> LocalAuthentication::signInWith(std::shared_ptr<LocalAuthentication> self, std::string email,
                                                       std::string password) {
    auto work = runtime::background([self, email = std::move(email), password = std::move(password)]() mutable {
        std::optional<AccountRow> row;
        if (isValidEmail(email)) row = self->db_->findByEmail(email);
        bool ok = false;
        if (row && row->password) {
            ok = matches(password, *row->password);
        } else {
            // The same work as a real check, so the time taken does not tell whether the address
            // has an account.
            static const Bytes fixedSalt(saltLength, 0);
            Bytes ignored = derive(password, fixedSalt, self->cost_);
            libcrypto().OPENSSL_cleanse(ignored.data(), ignored.size());
        }
        // Wiped before the result is acted on, so the copy is cleared for a wrong password as well
        // as for a right one.
        libcrypto().OPENSSL_cleanse(password.data(), password.size());
        if (!ok) throw AuthError(AuthError::Code::invalidCredential);
        // row is sure to hold a value here, because ok becomes true only in the branch that tested
        // it.
        self->db_->setSession(row->account.uid);
        return row->account;
    });
    Account account = co_await work;
    self->setCurrent(account);
    co_return account;
}

// Works on the calling thread, without a background task. The file is changed first: if that
// throws, current_ still names the account, in step with the session row.
void LocalAuthentication::signOut() {
    if (!currentAccount()) return;
    db_->setSession(std::nullopt);
    setCurrent(std::nullopt);
}

runtime::Task<void> LocalAuthentication::deleteCurrentAccount() { return deleteCurrent(shared_from_this()); }

// The uid is taken from a snapshot made at the start, so the account deleted is the one signed in
// at that moment, whatever happens to current_ during the wait.
runtime::Task<void> LocalAuthentication::deleteCurrent(std::shared_ptr<LocalAuthentication> self) {
    std::optional<Account> account = self->currentAccount();
    if (!account) throw AuthError(AuthError::Code::noCurrentAccount);
    auto work = runtime::background([self, uid = account->uid] { self->db_->removeSignedIn(uid); });
    co_await work;
    // Another sign-in may have finished meanwhile; only the deleted account is signed out.
    std::lock_guard lock(self->mutex_);
    if (self->current_ && self->current_->uid == account->uid) self->current_.reset();
}

// ---- Mails -------------------------------------------------------------------------------------

namespace {

// Tied to linkCodeLength: 32 bytes are 256 bits, and at 6 bits a character that takes 42.67,
// rounded up to 43 without padding. Change both together, or looksLikeCode will refuse the codes
// that mailLink makes.
constexpr std::size_t linkCodeBytes = 32;
// A code as it appears in a link: 43 characters of URL-safe base64.
constexpr std::size_t linkCodeLength = 43;

// Only this hash reaches the file, so a working link cannot be rebuilt from it. A plain SHA-256
// without salt or scrypt is enough because the input is 32 random bytes, not a password somebody
// chose.
std::string codeHash(std::string_view code) { return sha256Hex(code); }

// A cheap filter that spares the database text that cannot be a code. Passing it proves nothing
// yet; the code still has to be found by its hash.
bool looksLikeCode(std::string_view code) {
    return code.size() == linkCodeLength && base64UrlDecode(code).has_value();
}

// Drops the fraction of a second. Both the stored expiry and the current time pass through here,
// so they are compared in the same unit.
std::int64_t seconds(Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

}  // namespace

// linkBase is kept as a function and asked again for each mail, so an address that changes while
// the app runs is picked up. An empty function or an empty result makes mailLink report that mail
// is not set up.
void LocalAuthentication::setMailer(std::shared_ptr<Mailer> mailer, std::function<std::string()> linkBase) {
    std::lock_guard lock(mutex_);
    mailer_ = std::move(mailer);
    linkBase_ = std::move(linkBase);
}

// A null verifier removes the provider, after which signing in with it reports unavailable. A
// sign-in already under way holds its own shared_ptr and finishes with the verifier it started
// with.
void LocalAuthentication::setIdentityProvider(ProviderCredential::Provider provider,
                                              std::shared_ptr<IdTokenVerifier> verifier) {
    std::lock_guard lock(mutex_);
    if (verifier)
        verifiers_[provider] = std::move(verifier);
    else
        verifiers_.erase(provider);
}

// Shared by the verification and reset mails; purpose decides which of the two the code can later
// be spent for. The code is stored before the mail is sent, so the link works as soon as it
// arrives, and is removed again if sending fails.
runtime::Task<void> LocalAuthentication::mailLink(std::shared_ptr<LocalAuthentication> self, std::string uid,
                                                  std::string to, std::string purpose, Duration lifetime,
                                                  std::string path, std::string subject, std::string text) {
    std::shared_ptr<Mailer> mailer;
    std::string base;
    {
        // The mailer is copied out so that the lock is not held while sending. linkBase_ is called
        // with the lock held, so it should be quick and must not call back into members that take
        // the same lock, such as currentAccount.
        std::lock_guard lock(self->mutex_);
        mailer = self->mailer_;
        if (self->linkBase_) base = self->linkBase_();
    }
    if (!mailer || base.empty())
        throw AuthError(AuthError::Code::unavailable, "Mail is not set up on this machine.");
    const std::string code = base64UrlEncode(secureRandomBytes(linkCodeBytes));
    const std::string hash = codeHash(code);
    // Rounded down to the second: a code made at 1000.7 s with a lifetime of 3600 s gets 4600. It
    // is accepted until 4600.9, which also rounds to 4600, and refused from 4601.
    const std::int64_t expires = seconds(self->clock_->now() + lifetime);
    auto stored = runtime::background([self, hash, uid, purpose, expires] { self->db_->insertCode(hash, uid, purpose, expires); });
    co_await stored;
    // The code needs no escaping, since URL-safe base64 has no character with a meaning of its own
    // in a query.
    const std::string link = base + path + "?code=" + code;
    // The text must contain "{link}", whose six characters are replaced. Without it find returns
    // npos and replace throws std::out_of_range. Only the first occurrence is filled in.
    Mail mail{std::move(to), std::move(subject), text.replace(text.find("{link}"), 6, link)};
    // C++ does not allow co_await inside a catch block, so the exception is carried out of it, the
    // code is removed, and the original error is thrown again afterwards.
    std::exception_ptr failure;
    try {
        auto sent = mailer->send(std::move(mail));
        co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A code whose mail never left is of no use to anyone.
        auto dropped = runtime::background([self, hash] { self->db_->removeCode(hash); });
        co_await dropped;
        std::rethrow_exception(failure);
    }
}

runtime::Task<void> LocalAuthentication::sendEmailVerification() { return sendVerification(shared_from_this()); }

// Requires a signed-in account that has an address; a provider account without one gets the same
// noCurrentAccount error as nobody being signed in.
runtime::Task<void> LocalAuthentication::sendVerification(std::shared_ptr<LocalAuthentication> self) {
    std::optional<Account> account = self->currentAccount();
    if (!account || !account->email) throw AuthError(AuthError::Code::noCurrentAccount);
    // The text states the lifetime in words, so it has to be edited whenever
    // verificationLinkLifetime changes.
    auto mailed = mailLink(self, account->uid, *account->email, "verify", verificationLinkLifetime,
                           std::string(verifyEmailPath), "Verify your email for Tovrenna",
                           "Hello,\n\nFollow this link to verify your email address.\n\n{link}\n\n"
                           "The link works once, for 72 hours. If you didn't ask to verify this address, you can "
                           "ignore this email.\n\nThanks,\nYour Tovrenna team\n");
    co_await mailed;
}

runtime::Task<void> LocalAuthentication::sendPasswordReset(std::string email) {
    return sendReset(shared_from_this(), std::move(email));
}

runtime::Task<void> LocalAuthentication::sendReset(std::shared_ptr<LocalAuthentication> self, std::string email) {
    // A malformed address can be refused openly, since that depends only on the text typed and not
    // on which accounts exist.
    if (!isValidEmail(email)) throw AuthError(AuthError::Code::invalidEmail);
    auto lookup = runtime::background([self, email] { return self->db_->findByEmail(email); });
    std::optional<AccountRow> row = co_await lookup;
    // Unknown addresses succeed without a mail, so the answer does not tell who has an account.
    if (!row || !row->account.email) co_return;
    // Goes to the address stored with the account, not to the one typed in, which may differ in
    // case. The "one hour" in the text has to follow passwordResetLinkLifetime.
    auto mailed = mailLink(self, row->account.uid, *row->account.email, "reset", passwordResetLinkLifetime,
                           std::string(resetPasswordPath), "Reset your password for Tovrenna",
                           "Hello,\n\nFollow this link to reset your Tovrenna password.\n\n{link}\n\n"
                           "The link works once, for one hour. If you didn't ask to reset your password, you can "
                           "ignore this email.\n\nThanks,\nYour Tovrenna team\n");
    co_await mailed;
}

// Needs nobody to be signed in, because the code itself identifies the account. It runs on the
// calling thread, and database failures are thrown rather than returned as an outcome.
LinkOutcome LocalAuthentication::verifyEmail(std::string_view code) {
    if (!looksLikeCode(code)) return LinkOutcome::invalid;
    bool expired = false;
    auto uid = db_->spendVerification(codeHash(code), seconds(clock_->now()), expired);
    // An empty uid has two meanings, which the expired flag tells apart: a code found but too old,
    // and one not found at all.
    if (!uid) return expired ? LinkOutcome::expired : LinkOutcome::invalid;
    std::lock_guard lock(mutex_);
    // The file is already updated; this brings the copy in memory up to date, and only when the
    // verified account is the one signed in.
    if (current_ && current_->uid == *uid) current_->isEmailVerified = true;
    return LinkOutcome::done;
}

// Looks without spending, so a page can ask whether a link is good before showing the password
// form. done here means only that the code would be accepted now; spendReset decides again.
LinkOutcome LocalAuthentication::checkPasswordResetCode(std::string_view code) {
    if (!looksLikeCode(code)) return LinkOutcome::invalid;
    auto found = db_->findCode(codeHash(code), "reset");
    if (!found) return LinkOutcome::invalid;
    return found->expires < seconds(clock_->now()) ? LinkOutcome::expired : LinkOutcome::done;
}

LinkOutcome LocalAuthentication::resetPassword(std::string_view code, std::string newPassword) {
    // Tested before the code is looked at, so a password of the wrong length does not use up the
    // link and the person can try again with it.
    if (newPassword.size() < minimumPasswordLength || newPassword.size() > maximumPasswordLength) {
        libcrypto().OPENSSL_cleanse(newPassword.data(), newPassword.size());
        throw AuthError(AuthError::Code::weakPassword);
    }
    if (!looksLikeCode(code)) return LinkOutcome::invalid;
    if (checkPasswordResetCode(code) != LinkOutcome::done) return checkPasswordResetCode(code);
    // Hashing waits until the code has been found good, so a dead link costs no scrypt run. It
    // also happens before spendReset, which would otherwise hold the database lock for the whole
    // computation.
    PasswordHash hash = hashPassword(newPassword, cost_);
    libcrypto().OPENSSL_cleanse(newPassword.data(), newPassword.size());
    return db_->spendReset(codeHash(code), seconds(clock_->now()), hash);
}

// ---- Identity providers ------------------------------------------------------------------------

runtime::Task<Account> LocalAuthentication::signIn(ProviderCredential credential) {
    return signInWithProvider(shared_from_this(), std::move(credential));
}

// Signs in the account linked to the token's issuer and subject, or creates and links one on the
// first visit. Nothing is looked up or written until the verifier has accepted the token.
runtime::Task<Account> LocalAuthentication::signInWithProvider(std::shared_ptr<LocalAuthentication> self,
                                                               ProviderCredential credential) {
    std::shared_ptr<IdTokenVerifier> verifier;
    {
        std::lock_guard lock(self->mutex_);
        // Copies the shared_ptr so the verifier stays alive through the co_await below, even if
        // setIdentityProvider replaces it meanwhile.
        if (auto it = self->verifiers_.find(credential.provider); it != self->verifiers_.end()) verifier = it->second;
    }
    if (!verifier)
        throw AuthError(AuthError::Code::unavailable,
                        std::string(providerName(credential.provider)) + " sign-in is not configured.");
    auto verified = verifier->verify(std::move(credential.idToken), std::move(credential.rawNonce), self->clock_->now());
    IdTokenClaims claims = co_await verified;
    // Prepared for a first visit. When the identity is already linked, this account and its new id
    // are simply dropped.
    Account fresh{generateDocumentId(), claims.email, self->clock_->now(), claims.emailVerified};
    auto work = runtime::background([self, claims, fresh] {
        // For a returning person the stored row is used as it is; an address that has changed at
        // the provider since then does not update it.
        if (auto uid = self->db_->linkedAccount(claims.issuer, claims.subject)) {
            auto row = self->db_->find(*uid);
            // removeSignedIn deletes the links together with the account, so a link without its
            // account means the file is inconsistent. Creating a new account here would hide that.
            if (!row) throw AuthError(AuthError::Code::internal);
            self->db_->setSession(*uid);
            return row->account;
        }
        // An address this app would not accept does not block the sign-in. The account is made
        // without one, which also means it cannot be found by email or sent a reset link.
        if (fresh.email && !isValidEmail(*fresh.email)) {
            Account withoutAddress = fresh;
            withoutAddress.email.reset();
            self->db_->insertLinkedSignedIn(AccountRow{withoutAddress, std::nullopt}, claims.issuer, claims.subject);
            return withoutAddress;
        }
        self->db_->insertLinkedSignedIn(AccountRow{fresh, std::nullopt}, claims.issuer, claims.subject);
        return fresh;
    });
    Account account = co_await work;
    // Runs after the session row has been written in the background, for both a linked and a new
    // account; a failure there throws from co_await and leaves current_ alone.
    self->setCurrent(account);
    co_return account;
}

}  // namespace platform::cloud
