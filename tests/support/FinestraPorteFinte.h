#pragma once
// The main window in a private copy of the installation tree with its
// dictionary loaded, behind fake ports (no ECU: whatever is sent goes
// nowhere), a fresh link object reading the tree's port settings, and a
// recorder of message boxes. carica() creates the window and runs its load;
// the end of each test deletes the window and the link object and closes the
// traffic log.
//
// Header only: it needs the main window, which the test programs link and the
// support library does not.

#include "core/Requests.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class FinestraPorteFinte : public ::testing::Test {
protected:
    TempRoot root;
    FakePorts porte;
    RecordingMessages boxes;
    std::unique_ptr<FrmZB316> w;

    void SetUp() override
    {
        guiApp();
        InstallaContaAttese();
        root.caricaDizionario();
        ObjComm = new ClsComm();
        ObjComm->ReadSetCom();
    }
    void TearDown() override
    {
        w.reset();
        ChiudiLogRxTx();
        delete ObjComm;
        ObjComm = nullptr;
    }
    void carica()
    {
        w = std::make_unique<FrmZB316>();
        w->Form_Load();
    }
};
