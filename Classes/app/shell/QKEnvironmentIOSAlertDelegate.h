#pragma once

// The same pair for the other mobile platform's alert view; nothing calls it on this one.
class QKEnvironmentIOSAlertDelegate {
public:
    virtual void onQKEnvironmentIOSAlertDone(int tag) = 0;
    virtual void onQKEnvironmentIOSAlertCancel(int tag) = 0;

protected:
    ~QKEnvironmentIOSAlertDelegate() = default;
};
