/*
 * Declares the request IntroScene makes once Sp_Start has succeeded; it takes a package name and
 * receives its transport's reply through onSuccess or onFail.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_AppsADSDelegate {
public:
    virtual void onSp_AppsADSSuccess() = 0;
    virtual void onSp_AppsADSFail(int result) = 0;

protected:
    ~Sp_AppsADSDelegate() = default;
};

class Sp_AppsADS final : public NetManagerDelegate {
public:
    Sp_AppsADS();
    ~Sp_AppsADS();
    Sp_AppsADS(const Sp_AppsADS&) = delete;
    Sp_AppsADS& operator=(const Sp_AppsADS&) = delete;

    void execute(const char* packageName);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    // IntroScene sets itself here before execute.
    Sp_AppsADSDelegate* delegate;
};
