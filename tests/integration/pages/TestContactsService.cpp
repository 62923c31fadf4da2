/*
 * Runs the trusted contacts page against the reference service, with its two lists: mine, the
 * people who can help this account, and helping, the people this account helps. What other people
 * do goes through stage.control, and what this account does outside the page goes through the
 * session's API, so the page has to pick it up by loading. Answers to prompts and confirmations
 * are queued beforehand and taken in order. Results are read from the rows, the toasts, the fake
 * desktop's clipboard and share records, and in places from the service itself.
 */
#include "ContactsViewModel.h"
#include "PagesStage.h"

using namespace norvi;
using namespace norvi::test;

namespace {

using State = DataLoader::State;

// The row must exist, as at() does not accept an index out of range. An unknown role reads as an
// empty string, so a misspelt one shows up as an empty value in the comparison.
QString field(const RecordListModel *list, int row, const char *role)
{
    return list->rows().at(row).value(QString::fromLatin1(role)).toString();
}

// Another person on the service, with a phone.
void makePerson(PagesStage &stage, const char *handle, const char *name)
{
    // The handle is what later control calls name this person by, in their paths or as "helper",
    // so the person has to be made before those calls.
    stage.control("POST", QStringLiteral("/accounts"),
                  Json{{"handle", handle}, {"displayName", name}, {"locale", "en"}, {"device", "Phone"}});
}

} // namespace

// The trusted contacts page against the reference service: inviting and the invitation dialog,
// an invitation accepted by the other person, accepting someone else's code, removing, the
// limit, and the names shown when a contact has none.
class TestContactsService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Labels, toasts and questions are compared as English text, so the locale is fixed before
    // each test.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // Follows one invitation from its making, through copying and sharing, to the other person's
    // acceptance and the removal of the contact. The clipboard and toast counts add up along the
    // way, so a step put in between changes the numbers expected later.
    void inviteAndSeeItAccepted()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        makePerson(stage, "olga", "Olga Orlova");
        auto page = stage.open<ContactsViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        QCOMPARE(page->mine()->count(), 0);
        QCOMPARE(page->mineLabel(), QStringLiteral("My contacts · 0 of 5"));
        QVERIFY(page->notice().startsWith(QStringLiteral("Any 2 of your contacts")) ||
                page->notice().startsWith(QStringLiteral("Any ")));

        // The spy has to be connected before the invitation is made, or it would miss the signal.
        QSignalSpy ready(page.get(), &ContactsViewModel::inviteReady);
        QVERIFY(runTask(page->inviteAsync()));
        QCOMPARE(ready.count(), 1);
        QVERIFY(!page->inviting());
        // Kept in a local variable because closing the dialog empties inviteCode(), while the
        // other person still has to accept with this code further down.
        const QString code = page->inviteCode();
        QVERIFY(!code.isEmpty());
        QVERIFY(page->inviteLink().contains(code));
        QVERIFY(page->inviteExplanation().startsWith(
            QStringLiteral("Send the code or link to someone you trust. The invitation is valid until ")));

        page->copyCode();
        page->copyLink();
        QCOMPARE(stage.desktop.copied, (QStringList{code, page->inviteLink()}));
        QCOMPARE(stage.toasts(),
                 (QStringList{QStringLiteral("Code copied. It leaves the clipboard in 5 minutes."),
                              QStringLiteral("Link copied. It leaves the clipboard in 5 minutes.")}));
        page->share();
        QCOMPARE(stage.desktop.shared.last(),
                 QStringLiteral("I am asking you to be my trusted contact in Norvi ID. Invitation code: ") +
                     code + QLatin1Char('\n') + page->inviteLink());
        // The share sheet took it: nothing is copied and nothing needs saying.
        QCOMPARE(stage.desktop.copied.size(), 2);
        // Still the two toasts from copyCode and copyLink: a share that worked adds none.
        QCOMPARE(stage.toasts().size(), 2);
        // No share facility: the link goes to the clipboard instead.
        stage.desktop.failShare = true;
        page->share();
        // The third copy in all: the code, the link, and now the link that could not be shared.
        // The list of three lifetimes compared below rests on this count.
        QCOMPARE(stage.desktop.copied.last(), page->inviteLink());
        QCOMPARE(stage.toasts().last(), QStringLiteral("Link copied. It leaves the clipboard in 5 minutes."));
        // Every copy of the invitation leaves the clipboard after five minutes.
        QCOMPARE(stage.desktop.kept, QList<std::chrono::milliseconds>(3, std::chrono::minutes(5)));

        // The dialog closes (however it closes): the invited entry is listed.
        runTask(page->inviteClosedAsync());
        // Closing clears the code from the page, but the invitation itself lives on at the service
        // and can still be accepted.
        QVERIFY(page->inviteCode().isEmpty());
        // No reload is called here: inviteClosedAsync has to bring the list up to date before it
        // finishes.
        QCOMPARE(page->mine()->count(), 1);
        QCOMPARE(page->mine()->rows().first().value(QStringLiteral("active")).toBool(), false);
        QCOMPARE(field(page->mine(), 0, "label"), QStringLiteral("Invitation sent"));
        QCOMPARE(field(page->mine(), 0, "handleLine"), QStringLiteral("waiting for a reply"));
        // An invitation nobody has answered yet already takes one of the five places.
        QCOMPARE(page->mineLabel(), QStringLiteral("My contacts · 1 of 5"));

        stage.control("POST", QStringLiteral("/contacts/accept"),
                      Json{{"helper", "olga"}, {"code", code.toStdString()}});
        // An explicit reload, so the checks below do not depend on when news of the acceptance
        // reaches the page.
        runTask(page->loader()->reload());
        QCOMPARE(page->mine()->rows().first().value(QStringLiteral("active")).toBool(), true);
        // The same single row changes from the placeholder texts to the person's name and handle
        // once it is active.
        QCOMPARE(field(page->mine(), 0, "label"), QStringLiteral("Olga Orlova"));
        QCOMPARE(field(page->mine(), 0, "handleLine"), QStringLiteral("@olga"));

        const QString id = field(page->mine(), 0, "key");
        stage.prompter.setNextConfirm(true);
        QVERIFY(runTask(page->removeAsync(id)));
        QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Remove this contact?"));
        QCOMPARE(stage.prompter.confirmsAsked.last().message,
                 QStringLiteral("Olga Orlova will no longer be able to help you regain access."));
        // Asks the service as well as the list, so a row that merely vanished from the screen
        // would not pass.
        QCOMPARE(runTask(stage.rig.session->api().contacts()).mine.size(), 0);
        QCOMPARE(page->mine()->count(), 0);
    }

    // Invited entries count towards the limit: at the limit the button is off with its reason.
    void theLimit()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        makePerson(stage, "olga", "Olga");
        stage.control("POST", QStringLiteral("/accounts/vera/contacts"), Json{{"helper", "olga"}});
        // One contact named above and four open invitations make five, the limit.
        for (int i = 0; i < 4; ++i)
            runTask(stage.rig.session->api().inviteContact());
        auto page = stage.open<ContactsViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        QVERIFY(page->atLimit());
        QCOMPARE(page->limitText(), QStringLiteral("Limit reached: 5"));
        QVERIFY(!runTask(page->inviteAsync()));
        // The refusal happens in the page, which already shows the reason as its limit text, so no
        // toast is wanted; the service's count of five below shows that nothing was sent through.
        QVERIFY(stage.toasts().isEmpty());
        QCOMPARE(runTask(stage.rig.session->api().contacts()).mine.size(), 5);
    }

    // The service refuses an invitation: a toast, no dialog, and the button works again.
    void refusedInvitation()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<ContactsViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);
        // This account has no contacts, so the page's own limit check passes and the refusal comes
        // from the service. The count of 1 uses the fault up with this one request.
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/recovery/contacts/invite"},
                           {"status", 409},
                           {"code", "LIMIT_REACHED"},
                           {"count", 1}});
        QSignalSpy ready(page.get(), &ContactsViewModel::inviteReady);
        QVERIFY(!runTask(page->inviteAsync()));
        QCOMPARE(ready.count(), 0);
        // A refused invitation has to clear the mark as well, or the button would stay blocked.
        QVERIFY(!page->inviting());
        QCOMPARE(stage.toasts(),
                 QStringList{QStringLiteral(
                     "The limit is reached. Remove something you no longer need and try again.")});
    }

    // A code typed with blanks and in small letters is accepted; a short one never leaves the prompt.
    void acceptSomeonesInvitation()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        makePerson(stage, "lena", "Lena Ivanova");
        // The other person's invitation is made on the service. If that fails the default is an
        // empty string, which the length check below catches.
        const QString code =
            QString::fromStdString(stage.control("POST", QStringLiteral("/accounts/lena/contacts/invite"))
                                       .value("code", std::string()));
        QCOMPARE(code.size(), 8);
        auto page = stage.open<ContactsViewModel>();
        QTRY_COMPARE(page->state(), State::Ready);

        stage.prompter.setNextPrompt(QStringLiteral("ab1"));
        QVERIFY(!runTask(page->acceptAsync()));
        // Taken as a copy, since further prompts are added to promptsAsked later in the test.
        const PromptOptions prompt = stage.prompter.promptsAsked.last();
        QCOMPARE(prompt.capitalization, PromptOptions::Capitalization::characters);
        // Four letters between blanks pass, while the three characters of "ab1" did not. The
        // prompt's check is thus a coarse one, and whether a full code of eight is valid is for
        // the service to say.
        QVERIFY(prompt.validate(QStringLiteral(" abcd ")));

        // A code of ABCD1234, for example, becomes a blank, "abcd", a blank and a tab, "1234" and
        // a line break; normalizing has to drop the blanks inside as well as those at the ends and
        // restore the capitals.
        const QString messy = QStringLiteral(" ") + code.left(4).toLower() + QStringLiteral(" \t") +
                              code.mid(4) + QStringLiteral("\n");
        QCOMPARE(ContactsViewModel::normalizedCode(messy), code);
        // A wrong code first: the dialog stays open with the reason under the field, and the
        // right code typed into it then goes through.
        const QString wrong =
            code == QLatin1String("ZZZZZZZZ") ? QStringLiteral("YYYYYYYY") : QStringLiteral("ZZZZZZZZ");
        // Two answers are queued for a single acceptAsync: the wrong code is taken first, and the
        // messy one when the dialog asks again.
        stage.prompter.setNextPrompt(wrong);
        stage.prompter.setNextPrompt(messy);
        const qsizetype toastsBefore = stage.toasts().size();
        QVERIFY(runTask(page->acceptAsync()));
        QCOMPARE(stage.prompter.promptErrors,
                 QStringList{QStringLiteral("The code is invalid or has expired.")});
        // Exactly one toast more, for the success; the wrong code was reported in the dialog and
        // not as a toast.
        QCOMPARE(stage.toasts().size(), toastsBefore + 1);
        QCOMPARE(stage.toasts().last(), QStringLiteral("You are now helping Lena Ivanova"));
        QCOMPARE(page->helping()->count(), 1);
        QCOMPARE(field(page->helping(), 0, "name"), QStringLiteral("Lena Ivanova"));
        QCOMPARE(field(page->helping(), 0, "sinceLine"), QStringLiteral("@lena · since Today"));

        // The same code again: it is used up, said under the field; the user then cancels.
        stage.prompter.setNextPrompt(code);
        // Only one answer is queued, so when the dialog asks again after the refusal there is none
        // left, and the call ends with false.
        QVERIFY(!runTask(page->acceptAsync()));
        QCOMPARE(stage.prompter.promptErrors.size(), 2);
        QCOMPARE(stage.prompter.promptErrors.last(), QStringLiteral("The code is invalid or has expired."));
        // Still the toast of the earlier success, so the refusal added none after it.
        QCOMPARE(stage.toasts().last(), QStringLiteral("You are now helping Lena Ivanova"));

        stage.prompter.setNextConfirm(true);
        // removeAsync serves both lists. With a key from helping it asks a different question from
        // the one for a contact of one's own.
        QVERIFY(runTask(page->removeAsync(field(page->helping(), 0, "key"))));
        QCOMPARE(stage.prompter.confirmsAsked.last().title, QStringLiteral("Stop helping?"));
        QCOMPARE(stage.prompter.confirmsAsked.last().message,
                 QStringLiteral("You will no longer be able to help Lena Ivanova regain access."));
        QCOMPARE(page->helping()->count(), 0);
    }

    void namesOfContacts_data()
    {
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<std::optional<QString>>("handle");
        QTest::addColumn<QString>("name");
        QTest::newRow("display name")
            << std::optional<QString>(QStringLiteral("Olga"))
            << std::optional<QString>(QStringLiteral("olga")) << QStringLiteral("Olga");
        // The display name is present but empty here. It has to be treated like a missing one, so
        // that the handle takes its place.
        QTest::newRow("handle only") << std::optional<QString>(QString())
                                     << std::optional<QString>(QStringLiteral("olga"))
                                     << QStringLiteral("olga");
        // With neither a display name nor a handle, a general word is shown so that the row is
        // never blank.
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << QStringLiteral("Contact");
    }
    void namesOfContacts()
    {
        QFETCH(std::optional<QString>, displayName);
        QFETCH(std::optional<QString>, handle);
        QFETCH(QString, name);
        TrustedContact contact;
        contact.displayName = displayName;
        contact.handle = handle;
        // nameOf is static and works on the contact alone, so this test needs neither a stage nor
        // a service.
        QCOMPARE(ContactsViewModel::nameOf(contact), name);
    }

    // The page is left while a removal is on its way: its answer shows nothing.
    void leftWhileRemoving()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        // An open invitation is enough to give the page a row to remove; no second person is
        // needed.
        runTask(stage.rig.session->api().inviteContact());
        auto page = stage.open<ContactsViewModel>();
        QTRY_COMPARE(page->mine()->count(), 1);
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/recovery/contacts/"}, {"delayMs", 300}, {"count", 1}});
        // The confirmation is queued before the start, so the removal gets past its question and
        // on to the delayed request.
        stage.prompter.setNextConfirm(true);
        auto removal = start(page->removeAsync(field(page->mine(), 0, "key")));
        // Has to come after the start and within the 300 ms delay, so that the answer finds the
        // page already left.
        page->detach();
        QVERIFY(removal->settle(10000));
        QVERIFY(stage.toasts().isEmpty());
    }
};

// Runs without a GUI application, as only view models are tested; the .moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestContactsService)
#include "TestContactsService.moc"
