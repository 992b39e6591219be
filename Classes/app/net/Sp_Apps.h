/*
 * Declares a request made for a package name, with success or an int failure code as its outcome
 * for the delegate.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_AppsDelegate {
public:
    virtual void onSp_AppsSuccess() = 0;
    virtual void onSp_AppsFail(int result) = 0;

protected:
    ~Sp_AppsDelegate() = default;
};

class Sp_Apps final : public NetManagerDelegate {
public:
    Sp_Apps();
    ~Sp_Apps();
    Sp_Apps(const Sp_Apps&) = delete;
    Sp_Apps& operator=(const Sp_Apps&) = delete;

    void execute(const char* packageName);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    // Set before execute, as IntroScene does in restart.
    Sp_AppsDelegate* delegate;
};
