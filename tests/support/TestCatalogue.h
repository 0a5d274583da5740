#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

#include <memory>

class QTemporaryDir;
class QVariant;
class TDatabase;
class TMainData;
class TPrompter;

// Fresh, empty catalogues for a TMainData on either backend, so that the catalogue's rules
// run on SQLite and on PostgreSQL alike. Test programs whose every test is a catalogue rule
// run each test once per backend through addBackendRows() in initTestCase_data().
namespace TestCatalogue {

// The global data column "backend": "sqlite" and "postgres".
void addBackendRows();

// Makes a new catalogue and opens it in `data`: on "sqlite" a local database in the folder
// `scratch` + "/" + `name` (made here), on "postgres" a new database on the shared test
// cluster. Returns whether it opened.
bool openNew(TMainData &data, const QString &backend, const QString &scratch, const QString &name);

// A test's fresh start: a new scratch folder in `dir`, a new catalogue module in `data`
// answering through `prompter`, and a new catalogue "db" opened in it (openNew).
bool start(const QString &backend, TPrompter &prompter, std::unique_ptr<QTemporaryDir> &dir,
           std::unique_ptr<TMainData> &data);

// Adds one row to `table` through a cursor of its own, as another window of the program would.
void addRow(TDatabase &database, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values);

} // namespace TestCatalogue
