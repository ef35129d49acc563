// The two job sources: the folder scanner, which lists a tree, and the
// digest reader, which turns a digest file into jobs carrying the expected
// digests. Each runs on a thread of its own and fills a job list that its
// caller reads in the thread's OnTerminate.
#pragma once

#include "formats/DigestGrammar.h"
#include "pipeline/HashWorker.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace corva {

using TMaskStrings = QStringList;

// A folder whose files are missing from a listing, with the system's reason.
struct TUnreadableFolder {
    QString Path; // final separator included
    QString Reason;
};
using TOnScanProgress = std::function<void(std::int64_t fileCount)>;

class TFilesToHashFromPathsThread : public TThread {
public:
    TFilesToHashFromPathsThread(THashFileInfoList* list, const QString& path, const TMaskStrings& masks, bool recurse);
    // Waits for a running walk before the fields it uses go away.
    ~TFilesToHashFromPathsThread() override { wait(); }

    TMaskStrings Masks;
    QString Path;
    bool Recurse;
    THashFileInfoList* List;
    int AttrFilter = 7; // files of every kind: read-only, hidden and system
    std::int64_t FileCount = 0;
    int ProgressStep = 50;
    TOnScanProgress OnProgress;
    // Optional, in place of List: each file goes to the channel as a spec
    // with Methods set, and the channel is closed when the walk ends however
    // it ends.
    TJobChannel* Channel = nullptr;
    hash::THashMethods Methods = 0;
    // Whether every file's size is taken while listing (for a total before
    // hashing). Without, a file the listing shows as regular is not examined
    // until a worker opens it, one system call fewer per file.
    bool NeedSizes = true;
    // Hand workers open folders, so that files open by their own names.
    bool OpenFolders = false;
    // Optional: files left out of the list (a digest being written there).
    std::function<bool(const QString& name)> Skip;
    // Folders that could not be listed, or only in part (POSIX): their files
    // are missing from the list. Read once the walk has ended.
    std::vector<TUnreadableFolder> UnreadableFolders;

protected:
    void Execute() override;

private:
    // False when termination stopped the walk.
    bool VisitFolder(QString folder);
    // False when the channel was cancelled.
    bool AddFile(const QString& folder, const QString& name, std::int64_t size,
        const std::shared_ptr<TJobFolder>& openFolder = nullptr);
    // Hands the files gathered so far to the channel; false when cancelled.
    bool Flush();

    std::vector<TJobSpec> FBatch;
    void NotifyProgress();
};

class TFilesToHashFromDigestFile : public TThread {
public:
    // A suspended reader with the file open; nullptr with the reason (naming
    // the file) when the file cannot be opened.
    static TFilesToHashFromDigestFile* Create(const QString& digestFile, THashFileInfoList* list, QString* error);
    // The same for a digest on standard input.
    static TFilesToHashFromDigestFile* CreateFromStandardInput(THashFileInfoList* list, QString* error);
    ~TFilesToHashFromDigestFile() override { wait(); }

    THashFileInfoList* List;
    // Optional, in place of List: each file goes to the channel as a spec,
    // and the channel is closed when reading ends however it ends.
    TJobChannel* Channel = nullptr;
    // Lines that name no file to test, the digest's own error lines, and
    // names outside the base folder, read once the reader has ended: a
    // report must say so.
    TDigestLineCounts Counts;

protected:
    void Execute() override;

private:
    explicit TFilesToHashFromDigestFile(THashFileInfoList* list);
    void ReadLines();
    // Hands on the file whose lines were read; false when cancelled.
    bool Hand(TJobSpec& spec, std::array<QString, hash::HashMethodCount>& digests);

    std::vector<TJobSpec> FBatch;

    TDigestGrammar FExpressions;
    TDigestLineReader FReader;
};

// Whether a name matches a listing pattern with "*" and "?"; "*.*" matches
// every name, with or without an extension.
bool MatchesMask(const QString& name, const QString& mask);

} // namespace corva
