#pragma once

// Receiver of a host alert's button: done is the positive button, cancel the negative one.
class QKEnvironmentAlertDelegate {
public:
    virtual void onQKEnvironmentAlertDone(int tag) = 0;
    virtual void onQKEnvironmentAlertCancel(int tag) = 0;

protected:
    ~QKEnvironmentAlertDelegate() = default;
};
