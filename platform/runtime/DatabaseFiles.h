#pragma once
// New SQLite files are set up off the thread that opens them. Setting up a new file waits on the
// disk five times (SQLite flushes its journal, the folder, the file, then its write-ahead log and
// the folder again as it turns the file to the log), while there is nothing in it to read: a store
// opened on a file that holds nothing starts from its empty state at once and sets the file up on
// a thread of its own, and only what needs the file (a write, a query) waits for that. The set-up
// is SQLite's own, every flush included: a crash or a power cut during it leaves the file empty
// (SQLite reads an empty file as an empty database) or set up, never half-made.
//
//     if (runtime::isEmptyDatabaseFile(file)) ready = std::async(std::launch::async, setUp).share();
//
// Safe from any thread.

#include <filesystem>

namespace platform::runtime {

// Whether `file` holds no database yet: it is empty, or missing and then made here (empty, without
// waiting for the disk, so a folder that cannot take it fails now), with no write-ahead log beside
// it that holds anything. The SQLite names ":memory:" and "" are never files. Throws
// std::system_error when the file cannot be opened for writing or made.
bool isEmptyDatabaseFile(const std::filesystem::path& file);

}  // namespace platform::runtime
