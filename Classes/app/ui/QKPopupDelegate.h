#pragma once

// Receiver of the popup dialog's answer, with the tag the caller gave to show().
class QKPopupDelegate {
public:
    virtual void onQKPopupOk(int tag) = 0;
    virtual void onQKPopupCancel(int tag) = 0;

protected:
    ~QKPopupDelegate() = default;
};
