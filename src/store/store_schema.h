#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace quillora {

// The tables of the store and the steps that bring an older file up to date. The version is
// kept in PRAGMA user_version; each step runs in its own transaction together with the
// version bump, so a failed step leaves the file at the version before it.
namespace StoreSchema {

inline constexpr int kCurrentVersion = 4;

// Brings the database from its current version to kCurrentVersion. Returns the version the
// file had before, or -1 with *error set when it cannot (a step failed, or the file was made by
// a newer version of the program).
int migrate(QSqlDatabase &db, QString *error, QSqlError *sqlError = nullptr);

// A new random identity for a store (128 bits, as a UUID's text): it tells one store file of
// this program from another.
[[nodiscard]] QString makeStoreId();

// Runs the steps up to and including `version` only; tests use it to make older files.
bool migrateTo(QSqlDatabase &db, int version, QString *error);

} // namespace StoreSchema

} // namespace quillora
