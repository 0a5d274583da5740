#pragma once

#include <QString>

class TMainData;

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

} // namespace TestCatalogue
