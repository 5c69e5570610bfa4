#pragma once

#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

// A test case on the real main window: every test function gets a fresh, shown TForm1 on scripted dialogs and a
// scratch folder of its own.
class WindowTestCase : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

  protected:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<framesmith::testing::ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
};
