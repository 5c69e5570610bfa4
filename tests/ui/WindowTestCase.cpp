#include "WindowTestCase.h"

#include <QTest>

void WindowTestCase::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    dialogs_ = std::make_unique<framesmith::testing::ScriptedDialogs>();
    form_ = std::make_unique<TForm1>(*dialogs_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTestCase::cleanup() {
    // Every dialog a test provoked had to be scripted; anything else is a dialog a user would have met unasked.
    QCOMPARE(dialogs_->unexpected, QStringList());
    form_.reset();
    dialogs_.reset();
    folder_.reset();
}
