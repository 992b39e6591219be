#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_MemberInfoDelegate {
public:
    virtual void onSp_MemberInfoSuccess() = 0;
    virtual void onSp_MemberInfoFail(int result) = 0;

protected:
    ~Sp_MemberInfoDelegate() = default;
};

class Sp_MemberInfo final : public NetManagerDelegate {
public:
    Sp_MemberInfo();
    ~Sp_MemberInfo();
    Sp_MemberInfo(const Sp_MemberInfo&) = delete;
    Sp_MemberInfo& operator=(const Sp_MemberInfo&) = delete;

    // version: the app's, as the host reports it, sent as it is.
    void execute(const char* memberID, const char* version);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    Sp_MemberInfoDelegate* delegate;
};
