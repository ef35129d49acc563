// Queries that size the worker pool: processor count and whether a volume
// reports no free space (written optical media, read-only images).
#pragma once

#include <QString>

namespace corva {

// True when the free-space query for the volume holding `drive` succeeds and
// reports zero free bytes; false when it fails or any byte is free.
bool DriveHasNoFreeSpace(const QString& drive);

// Workers to run: "NUMBER_OF_PROCESSORS" when it holds a positive decimal
// integer, otherwise UsableProcessorCount(). With a drive given and no free
// space on it, 1.
int GetProcessorCount(const QString& drive = QString());

// The processors this process may run on (its affinity on Linux), else the
// cores the system reports; never below 1.
int UsableProcessorCount();

// The drive part of a path: "C:" or "\\server\share" on Windows; empty on
// POSIX, whose one root plays the drive.
QString ExtractFileDrive(const QString& path);

} // namespace corva
