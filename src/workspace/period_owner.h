#pragma once
// What a client and an employee share: their month folders below
// <folder>/perioden/YYYY-MM, the list of existing months and opening a month
// (from its state file, restored from its backup, or new and unsaved).
#include "project.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace belvaro {

// Process-wide list of damaged month files set aside without a usable
// backup, in the order met. Only appended to here; the main window takes the
// entries out when it shows them. Interface thread only.
extern QStringList RECOVERY_NOTES;

// Base of Client and Employee. Hold owners in std::shared_ptr: a month opened
// through a shared owner keeps it and asks it before every save.
class PeriodOwner : public std::enable_shared_from_this<PeriodOwner> {
public:
    virtual ~PeriodOwner() = default;

    // The owner's own folder (a client's "kunden/<id>", an employee's
    // "mitarbeitende/<id>").
    virtual QString folder_path() const = 0;

    // Non-empty when the owner's months must not be written any more (an
    // archived client); the text is the reason their saves fail with.
    virtual QString save_refusal() const { return {}; }

    QString periods_dir() const;                   // folder_path()/perioden
    QString period_dir(int year, int month) const;  // periods_dir()/YYYY-MM; touches no disk
    // The state file a month of this owner lives in. The month router compares
    // it (resolved) with the open month's state file so it never opens the
    // month being edited a second time.
    QString period_state_file(int year, int month) const;

    // (year, month) of every folder named YYYY-MM with a real month (01-12),
    // newest first.
    std::vector<std::pair<int, int>> existing_periods() const;

    // Always a month: loaded, restored from the backup (load_warning set), or
    // new and unsaved (named `name`, else "MM/YYYY"). output_dir is the month
    // folder opened. Creates no folder and no file except when setting a
    // damaged state file aside; a month restored from its backup is written
    // at once (the backup keeps its bytes), so the next opening finds it.
    ProjectPtr open_period(int year, int month, const QString& name = {});

protected:
    // Sets the damaged state file aside and loads the backup; nullptr (and a
    // new RECOVERY_NOTES entry) when there is no usable backup.
    ProjectPtr recover_period(const QString& state, const QString& err);

private:
    void attach(Project& p);
    // Writes a month just restored from its backup as the new state file;
    // a failure is logged and the month stays restored in memory.
    void write_restored(Project& p);
};

}  // namespace belvaro
