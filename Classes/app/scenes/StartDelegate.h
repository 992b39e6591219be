#pragma once

// What the start popup layer tells the main menu: the image notice is gone (or was never
// shown), and the whole sequence has ended.
class StartDelegate {
public:
    virtual void onStartFullADSClose() = 0;
    virtual void onStartClose() = 0;

protected:
    ~StartDelegate() = default;
};
