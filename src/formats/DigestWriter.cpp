#include "formats/DigestWriter.h"

#include "platform/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace corva {

namespace {

#ifndef Q_OS_WIN
// Whether the name stands for a descriptor the process has open
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), following its links.
bool NamesOpenDescriptor(const QString& path)
{
    QFileInfo hop(path);
    for (int depth = 0; depth < 32; ++depth) {
        const QString folder = hop.absoluteDir().canonicalPath();
        if (folder.startsWith(QStringLiteral("/proc/"))) {
            return true;
        }
        if (!hop.isSymLink()) {
            return false;
        }
        hop = QFileInfo(hop.symLinkTarget());
    }
    return false;
}
#endif

// Targets that must not be replaced through a temporary file: pipes and
// devices (the rename would replace the node, or fail), and a descriptor's
// name such as /dev/stdout redirected to a file, where a rename would drop
// what the shell had put there.
bool WriteDirectly(const QFileInfo& info)
{
    if (!info.exists()) {
        return false;
    }
    if (!info.isFile() && !info.isDir()) {
        return true;
    }
#ifdef Q_OS_WIN
    return false;
#else
    return info.isFile() && NamesOpenDescriptor(info.filePath());
#endif
}

} // namespace

struct TDigestWriter::TImpl {
    QString Target;
    std::unique_ptr<QSaveFile> Save;
    std::unique_ptr<QFile> Direct;
    QString WriteError; // the first write failure, reported by Commit

    QFileDevice* Device() const
    {
        if (Save) {
            return Save.get();
        }
        return Direct.get();
    }

    QString DisplayName() const
    {
        return Target == u'-' ? QStringLiteral("standard output") : QDir::toNativeSeparators(Target);
    }
};

TDigestWriter::TDigestWriter()
    : FImpl(std::make_unique<TImpl>())
{
}

TDigestWriter::~TDigestWriter()
{
    Cancel();
}

bool TDigestWriter::Open(const QString& target, QString* error, QString* why)
{
    Cancel();
    FImpl->Target = target;
    QString reason;
    if (target == u'-') {
        // Whatever the program printed before must come out first.
        std::fflush(stdout);
#ifdef Q_OS_WIN
        // The lines carry their own CR LF; text mode would double the CR.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        FImpl->Direct = std::make_unique<QFile>();
        if (!FImpl->Direct->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            reason = FImpl->Direct->errorString();
            FImpl->Direct.reset();
        }
    } else if (const QFileInfo info(target); WriteDirectly(info)) {
        FImpl->Direct = std::make_unique<QFile>(target);
        // A regular file behind a descriptor's name is appended to, so that
        // what the shell put there stays.
        const QIODevice::OpenMode mode
            = info.isFile() ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly;
        if (!FImpl->Direct->open(mode)) {
            reason = FImpl->Direct->errorString();
            FImpl->Direct.reset();
        }
    } else {
        FImpl->Save = std::make_unique<QSaveFile>(target);
        FImpl->Save->setDirectWriteFallback(false);
        if (!FImpl->Save->open(QIODevice::WriteOnly)) {
            reason = FImpl->Save->errorString();
            FImpl->Save.reset();
        }
    }
    if (FImpl->Device() == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(FImpl->DisplayName(), reason);
        }
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    return true;
}

void TDigestWriter::WriteLine(const QString& text)
{
    QFileDevice* device = FImpl->Device();
    if (device == nullptr || !FImpl->WriteError.isEmpty()) {
        return;
    }
    // Names read from a file system that does not use UTF-8 go out as their
    // own bytes, so that peers comparing raw names find the file.
    const QByteArray bytes = EncodeUtf8Escaped(text) + "\r\n";
    if (device->write(bytes) != bytes.size()) {
        FImpl->WriteError = device->errorString();
    }
}

bool TDigestWriter::Commit(QString* error)
{
    bool ok = false;
    QString reason;
    if (FImpl->Save) {
        // Lines still buffered are written here; commit() would not notice
        // if they failed (a digest smaller than the buffer on a full disk
        // would replace the old one cut short).
        if (FImpl->WriteError.isEmpty() && !FImpl->Save->flush()) {
            FImpl->WriteError = FImpl->Save->errorString();
        }
        if (!FImpl->WriteError.isEmpty()) {
            reason = FImpl->WriteError;
            FImpl->Save->cancelWriting();
            FImpl->Save->commit(); // removes the temporary file
        } else if (FImpl->Save->commit()) {
            ok = true;
        } else {
            reason = FImpl->Save->errorString();
        }
        FImpl->Save.reset();
    } else if (FImpl->Direct) {
        if (!FImpl->WriteError.isEmpty()) {
            reason = FImpl->WriteError;
        } else if (FImpl->Direct->flush()) {
            ok = true;
        } else {
            reason = FImpl->Direct->errorString();
        }
        FImpl->Direct->close();
        FImpl->Direct.reset();
    } else {
        reason = QStringLiteral("The file is not open.");
    }
    FImpl->WriteError.clear();
    if (!ok) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot write file \"%1\". %2").arg(FImpl->DisplayName(), reason);
        }
        return false;
    }
    return true;
}

void TDigestWriter::Cancel()
{
    if (FImpl->Save) {
        FImpl->Save->cancelWriting();
        // Destroying an uncommitted save file removes its temporary file.
        FImpl->Save.reset();
    }
    if (FImpl->Direct) {
        FImpl->Direct->close();
        FImpl->Direct.reset();
    }
    FImpl->WriteError.clear();
}

} // namespace corva
