/*
 * Couples an engine button with a download helper held by value, so both end together: the
 * helper's destructor detaches the pending reply's callback. The getters expose the helper's state
 * without changing it.
 */
#pragma once

#include "app/ui/QKButtonImageDownDelegate.h"
#include "app/ui/QKImageDownload.h"
#include "se/widgets/Button.h"

// A button whose image is downloaded (see QKSpriteImageDown). It reports touches to its
// delegate only once the image shows.
class QKButtonImageDown : public se::Button {
public:
    static QKButtonImageDown* create(const char* url, float width, float height, float imageWidth,
                                     float imageHeight, bool pressedUsesImage);

    ~QKButtonImageDown() override;
    void onEnter() override;
    void onExit() override;
    virtual bool initWithUrl(const char* url, float width, float height, float imageWidth, float imageHeight,
                             bool pressedUsesImage);

    void start();
    void onImageDownLoaded(se::HttpClient* client, se::HttpResponse* response);
    void fail();
    void refreshBtnCallBack(se::Ref* sender);
    // Detaches the pending request and drops the picture being decoded, so neither outcome handler
    // runs; the spinner is left as it is.
    void stopResponseCallBack();
    void touchEvent(se::Ref* sender, se::Widget::TouchEventType type);

    QKButtonImageDownDelegate* delegate = nullptr; // not owned

    se::Sprite* getProgressSprite() const { return download.progressSprite; }
    se::Menu* getRefreshMenu() const { return download.refreshMenu; }
    const char* getUrl() const { return download.url; }
    bool isAwaitingReply() const { return download.isAwaitingReply(); }

    const char* getTypeName() const override { return "QKButtonImageDown"; }

private:
    QKImageDownload download;
    // Target size of the drawn picture, separate from the button's content size.
    se::Size imageSize;
    bool pressedUsesImage = false;
};
