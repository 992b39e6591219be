/*
 * Declares the request that opens IntroScene's loading chain, the one there that takes no
 * arguments; its success leads on to Sp_Apps.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_AppsNumDelegate {
public:
    virtual void onSp_AppsNumSuccess() = 0;
    virtual void onSp_AppsNumFail(int result) = 0;

protected:
    ~Sp_AppsNumDelegate() = default;
};

class Sp_AppsNum final : public NetManagerDelegate {
public:
    Sp_AppsNum();
    ~Sp_AppsNum();
    Sp_AppsNum(const Sp_AppsNum&) = delete;
    Sp_AppsNum& operator=(const Sp_AppsNum&) = delete;

    void execute();
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    // A raw pointer: the receiver must outlive the request's callbacks.
    Sp_AppsNumDelegate* delegate;
};
