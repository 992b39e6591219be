#pragma once

// Told once the offer layer has closed itself with its close button.
class OfferLayerDelegate {
public:
    virtual void onOfferLayerClose() = 0;

protected:
    ~OfferLayerDelegate() = default;
};
