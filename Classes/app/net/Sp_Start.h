/*
 * Declares the request IntroScene makes between Sp_MemberInfo and Sp_AppsADS, for a package name.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_StartDelegate {
public:
    virtual void onSp_StartSuccess() = 0;
    virtual void onSp_StartFail(int result) = 0;

protected:
    // Protected and non-virtual, so a receiver cannot be deleted through this interface.
    ~Sp_StartDelegate() = default;
};

class Sp_Start final : public NetManagerDelegate {
public:
    Sp_Start();
    ~Sp_Start();
    Sp_Start(const Sp_Start&) = delete;
    Sp_Start& operator=(const Sp_Start&) = delete;

    void execute(const char* packageName);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    Sp_StartDelegate* delegate;
};
