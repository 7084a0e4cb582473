#pragma once
// The viewer window's tests on the link bench (tests/link/BancoLink.h):
// offline() stops the link with no ECU; online() connects the simulated ECU
// on COM1. The live sweep's wake-up is stepped by hand.
//
// Header only: it needs the viewer, which the test programs link and the
// support library does not.

#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "support/GuiApp.h"
#include "viewer/FrmView.h"
#include "viewer/SvegliaManuale.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class ViewSuBanco : public ::testing::Test {
protected:
    std::optional<BancoLink> banco;
    ClsComm fermo;

    void SetUp() override
    {
        guiApp();
        setFabbricaSvegliaPoll([](QObject*) { return std::make_unique<SvegliaManuale>(); });
    }
    void TearDown() override
    {
        setFabbricaSvegliaPoll({});
        ObjComm = nullptr;
        ChiudiLogRxTx();
    }
    // Offline: the link stopped, no ECU.
    void offline()
    {
        banco.emplace();
        fermo.ComState = ComFermo;
        ObjComm = &fermo;
    }
    // Online: the simulated ECU answering on COM1; the virtual clock starts
    // at inizioUs when given (a machine up for that long).
    void online(double inizioUs = 0)
    {
        banco.emplace();
        if (inizioUs > 0)
            banco->tempo.clock.now = inizioUs;
        ImpostaDefaultConfigScale();
        ASSERT_TRUE(banco->connetti());
        ObjComm = &banco->comm;
    }
};
