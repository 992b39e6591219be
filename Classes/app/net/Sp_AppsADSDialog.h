/*
 * Declares the last request of IntroScene's loading chain, whose success starts the sound preload;
 * it takes a package name and is itself the delegate type its NetManager reports to.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_AppsADSDialogDelegate {
public:
    virtual void onSp_AppsADSDialogSuccess() = 0;
    virtual void onSp_AppsADSDialogFail(int result) = 0;

protected:
    ~Sp_AppsADSDialogDelegate() = default;
};

class Sp_AppsADSDialog final : public NetManagerDelegate {
public:
    Sp_AppsADSDialog();
    ~Sp_AppsADSDialog();
    Sp_AppsADSDialog(const Sp_AppsADSDialog&) = delete;
    Sp_AppsADSDialog& operator=(const Sp_AppsADSDialog&) = delete;

    void execute(const char* packageName);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    Sp_AppsADSDialogDelegate* delegate;
};
