#pragma once

// What the catalogue benchmarks share: a sample photograph, a quickly made catalogue of
// many pictures, opening a catalogue with the time each cursor took, and the memory the
// process holds.

#include "catalogue/PictureStorage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TMainData;

namespace BenchCatalogue {

// Writes a 240 x 160 JPEG photograph-to-be (a few KB) to `fileName`; its thumbnail is a
// full 75 x 50 bitmap of about 11 KB.
void writeSampleJpeg(const QString &fileName);

// Makes a local catalogue in `folder` (created as kinscope-cli create does) holding
// `pictures` picture records and `categoryCount` categories, each picture in
// `categoriesEach` of them. The records look like imported ones: a title, a date taken
// (none for one in fifty), a location, a submitter and submission date, the original
// file's name and type, and the three stored pictures of `sample`, the same for all.
// The records go straight into the file in one transaction: the program stores each
// record durably on its own, which is not what is measured.
void make(const QString &folder, int pictures, int categoriesEach, int categoryCount,
          const PictureStorage::Prepared &sample);

// For the category benchmarks: with the arguments "FOLDER --make N", makes in FOLDER a
// catalogue of N pictures in three of twenty categories each, from a sample photograph,
// and returns true; returns false for other arguments.
bool makeCategoryCatalogue(const QStringList &args, const QString &folder);

// Removes the pictures (and their category rows) whose Id is above `lastId`, so that a
// catalogue measured by adding pictures is the same size for the next run.
void removePicturesAbove(const QString &folder, int lastId);

struct Cost
{
    double wallMs = 0;  // per item
    double cpuMs = 0;   // user and system
};
// The wall and CPU time per item of `work(0)` .. `work(count - 1)`.
Cost perItem(int count, const std::function<void(int)> &work);

// The storage's own share of adding pictures: `count` records inserted straight into the
// file with the program's durability settings, each counting up the Id. Like an imported
// picture (the three stored pictures and a row in category `categoryId`), each in a
// transaction of its own; or, with `categoryId` 0, like a plain post (a title, dates and
// the thumbnail), all in one transaction whose commit is not timed.
Cost addDirectly(const QString &folder, int count, const PictureStorage::Prepared &sample, int categoryId);

// The highest picture Id in the catalogue; 0 when it holds none.
int lastPictureId(const QString &folder);

struct CursorTime
{
    QString name;
    double ms = 0;
    int rows = 0;
};

// TMainData::OpenDatabase on a local folder, timing each cursor as it opens (from the
// previous cursor's end, the first from the call); the last entry is what follows the
// cursors (the people lookup). Returns false when the open failed.
bool timedOpen(TMainData &data, const QString &folder, std::vector<CursorTime> &times);
// "  fftbImages  123.4 ms  100000 rows" lines, slowest first.
QStringList describe(const std::vector<CursorTime> &times);

// The resident and the peak resident memory of this process, in KB.
long residentKb();
long peakResidentKb();

} // namespace BenchCatalogue
