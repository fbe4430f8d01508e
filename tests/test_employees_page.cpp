// The employees page driven offscreen: listing, adding, saving on request and
// archiving, read back from the employees' files.
#include "pages_fixture.h"
#include "ui/pages/employees_page.h"
#include "workspace/employee.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace belvaro;
using belvaro::pagetest::bytes_of;
using belvaro::pagetest::s;
using belvaro::ui::EmployeesPage;

namespace {

// Fixture that holds one page at a time and records, for each employees_changed signal, which
// person was current when it arrived. The tests thereby check both the number of signals and the
// state of the list at that moment.
class StaffPage : public pagetest::PagesTest {
protected:
    // Builds a new page and destroys the previous one, so a reference from an earlier call must
    // not be used afterwards. The signal is connected before the client is set, so that an
    // emission during loading would be recorded too.
    EmployeesPage& page(ClientPtr c) {
        p = std::make_unique<EmployeesPage>();
        QObject::connect(p.get(), &EmployeesPage::employees_changed, [this] {
            // Emitted after the page's own reload.
            emitted << (p->list->currentItem() ? p->list->currentItem()->text() : QStringLiteral("-"));
        });
        p->show();
        p->set_client(std::move(c));
        return *p;
    }
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < p->list->count(); ++i) out << p->list->item(i)->text();
        return out;
    }
    // Loads the person afresh from the folder, so the checks see what was written and not what the
    // page or the test still holds in memory.
    EmployeePtr stored(const ClientPtr& c, const QString& id) const {
        return Employee::load(c->employees_dir() + QStringLiteral("/") + id, c);
    }
    std::unique_ptr<EmployeesPage> p;
    QStringList emitted;
};

}  // namespace

// The field for a new name stays enabled without a client. A non-blank name is typed, so it is the
// missing client that stops the adding, not an empty field.
TEST_F(StaffPage, WithoutAClientTheFormIsOffAndAddingDoesNothing) {
    EmployeesPage& pg = page(nullptr);
    EXPECT_EQ(s(pg.count->text()), "0 aktive Mitarbeitende");
    for (QWidget* w : std::initializer_list<QWidget*>{pg.f_name, pg.f_no, pg.f_cc, pg.f_contra, pg.f_pay, pg.b_save,
                                                      pg.b_archive})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(pg.n_name->isEnabled());
    pg.n_name->setText(QStringLiteral("Eva"));
    pg.b_add->click();
    EXPECT_EQ(pg.list->count(), 0);
    EXPECT_TRUE(emitted.isEmpty());
}

TEST_F(StaffPage, AddingByButtonOrReturnMakesTheNewPersonCurrent) {
    ClientPtr c = make_client(QStringLiteral("firma"), QStringLiteral("Firma"));
    EmployeesPage& pg = page(c);
    // Spaces alone don't count as a name: Return leaves the list empty.
    pg.n_name->setText(QStringLiteral("  "));
    QTest::keyClick(pg.n_name, Qt::Key_Return);
    EXPECT_EQ(pg.list->count(), 0);

    pg.n_name->setText(QStringLiteral("Max Muster"));
    pg.b_add->click();
    pg.n_name->setText(QStringLiteral("Anna"));
    QTest::keyClick(pg.n_name, Qt::Key_Return);
    // The list is sorted by name, so Anna, added last, stands first. The recorded signals keep the
    // order of adding, each with the new person already current.
    EXPECT_EQ(s(items().join('|')), "Anna|Max Muster");
    EXPECT_EQ(s(emitted.join('|')), "Max Muster|Anna");
    EXPECT_EQ(s(pg.f_name->text()), "Anna");
    EXPECT_EQ(s(pg.f_pay->currentText()), "Überweisung");
    EXPECT_TRUE(pg.f_no->text().isEmpty());
    // After a successful add the input is cleared for the next name, while the form shows the new
    // person with the first payment choice.
    EXPECT_TRUE(pg.n_name->text().isEmpty());
    EXPECT_EQ(s(pg.count->text()), "2 aktive Mitarbeitende");
    EXPECT_TRUE(pg.b_save->isEnabled());

    // A file where the employees' folder belongs: the box, the name kept.
    ClientPtr other = make_client(QStringLiteral("andere"), QStringLiteral("Andere"));
    // A plain file at this path makes it impossible to create a folder for the person below it,
    // which forces the failure.
    pagetest::write_file(other->employees_dir(), "kein Ordner");
    emitted.clear();
    EmployeesPage& pg2 = page(other);
    pg2.n_name->setText(QStringLiteral("Eva"));
    pg2.b_add->click();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("Mitarbeitende|"))) << s(infos[0]);
    // The typed name survives the failure so that the user can try again, and no signal claims a
    // change.
    EXPECT_EQ(s(pg2.n_name->text()), "Eva");
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_TRUE(criticals.isEmpty());
}

// Saves the form three times for the same person and compares the stored file, the list item and
// the signal after each save.
TEST_F(StaffPage, SavingWritesTheFormAndKeepsThePersonCurrent) {
    ClientPtr c = make_client(QStringLiteral("firma"), QStringLiteral("Firma"));
    EmployeePtr max = c->create_employee(QStringLiteral("Max"), QStringLiteral("17"), QStringLiteral("KS1"));
    // "bar" is not among the choices of the form, so the page falls back to the first one. The
    // first save below then replaces it with "ueberweisung".
    max->payment = QStringLiteral("bar");
    max->contra_override = QStringLiteral("2002");
    max->save();
    c->create_employee(QStringLiteral("Lea"));
    EmployeesPage& pg = page(c);
    // A list item is the name, followed by two spaces and the personnel number in brackets if
    // there is one.
    EXPECT_EQ(s(items().join('|')), "Lea|Max  (17)");
    pg.list->setCurrentRow(1);
    EXPECT_EQ(s(pg.f_pay->currentText()), "Überweisung") << "an unknown payment shows the first";
    EXPECT_TRUE(emitted.isEmpty()) << "a selection emits nothing";

    struct Case {
        const char* name;
        QString f_name, f_no, f_cc, f_contra;
        int pay;
        std::string item;  // as listed after saving
        std::string stored_name, stored_no, stored_cc, stored_contra, stored_pay;
    };
    // The cases run in this order on one person, each on top of the previous save. An empty name
    // field keeps the stored name, but other emptied fields are stored as empty. In the last case
    // " 5 " is trimmed to "5", and the new name moves the person ahead of Lea.
    const std::vector<Case> cases = {
        {"blank name keeps the old", QString(), "17", "KS1", "2002", 0, "Max  (17)", "Max", "17", "KS1", "2002",
         "ueberweisung"},
        {"emptied fields", "Max", "", "", "", 1, "Max", "Max", "", "", "", "lohn"},
        {"rename re-sorts", "Aaron", " 5 ", "", "", 1, "Aaron  (5)", "Aaron", "5", "", "", "lohn"},
    };
    for (const Case& k : cases) {
        pg.f_name->setText(k.f_name);
        pg.f_no->setText(k.f_no);
        pg.f_cc->setText(k.f_cc);
        pg.f_contra->setText(k.f_contra);
        pg.f_pay->setCurrentIndex(k.pay);
        emitted.clear();
        pg.b_save->click();
        // Looked up by id, which stays the same when the name changes; the object `max` is not
        // updated by the page.
        EmployeePtr e = stored(c, max->id);
        EXPECT_EQ(s(e->name), k.stored_name) << k.name;
        EXPECT_EQ(s(e->personnel_no), k.stored_no) << k.name;
        EXPECT_EQ(s(e->cost_center), k.stored_cc) << k.name;
        EXPECT_EQ(s(e->contra_override), k.stored_contra) << k.name;
        EXPECT_EQ(s(e->payment), k.stored_pay) << k.name;
        ASSERT_TRUE(pg.list->currentItem()) << k.name;
        EXPECT_EQ(s(pg.list->currentItem()->text()), k.item) << k.name;
        // One item without a separator also proves that a save emits exactly once, after the list
        // was reloaded and the person selected again.
        EXPECT_EQ(s(emitted.join('|')), k.item) << k.name;
    }
    EXPECT_EQ(s(items().join('|')), "Aaron  (5)|Lea");

    // Another selection drops typing that was not saved.
    pg.f_name->setText(QStringLiteral("Ungespeichert"));
    // Going to Lea and back refills the form from the saved data; the file is checked too, since
    // changing the selection must not save.
    pg.list->setCurrentRow(1);
    pg.list->setCurrentRow(0);
    EXPECT_EQ(s(pg.f_name->text()), "Aaron");
    EXPECT_EQ(s(stored(c, max->id)->name), "Aaron");
}

// Archiving switches the person to inactive but deletes nothing. Anna is current without a
// selection by the test, as the first row of the loaded list.
TEST_F(StaffPage, ArchivingAsksAndKeepsTheFilesAndMonths) {
    ClientPtr c = make_client(QStringLiteral("firma"), QStringLiteral("Firma"));
    EmployeePtr anna = c->create_employee(QStringLiteral("Anna"));
    c->create_employee(QStringLiteral("Ben"));
    ASSERT_TRUE(QDir().mkpath(anna->folder + QStringLiteral("/perioden/2026-03")));
    EmployeesPage& pg = page(c);
    const QByteArray before = bytes_of(anna->file());
    // Answering no must leave the file identical byte for byte and emit nothing.
    answer_yes = false;
    pg.b_archive->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]), "Archivieren|Anna archivieren? Die Abrechnungen bleiben erhalten.");
    EXPECT_EQ(bytes_of(anna->file()), before);
    EXPECT_TRUE(emitted.isEmpty());

    answer_yes = true;
    pg.b_archive->click();
    // The person can still be loaded from the folder, now marked inactive, and the period folder
    // is still there.
    EXPECT_FALSE(stored(c, anna->id)->active);
    EXPECT_TRUE(QFileInfo::exists(anna->folder + QStringLiteral("/perioden/2026-03")));
    EXPECT_EQ(s(items().join('|')), "Ben");
    EXPECT_EQ(s(pg.f_name->text()), "Ben");
    EXPECT_EQ(s(pg.count->text()), "1 aktive Mitarbeitende");
    // The signal arrives after the reload, so the recorded person is already Ben, who has taken
    // Anna's place in the list and the form.
    EXPECT_EQ(s(emitted.join('|')), "Ben");
}
