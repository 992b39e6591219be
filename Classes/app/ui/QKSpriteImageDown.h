#pragma once

#include "app/ui/QKImageDownload.h"
#include "se/scene/Sprite.h"

// A sprite whose image is downloaded: a spinner while loading, a refresh button after a
// failure, then the image from its file in the writable directory, scaled to the size asked for.
class QKSpriteImageDown : public se::Sprite {
public:
    static QKSpriteImageDown* create(const char* url, float width, float height);

    ~QKSpriteImageDown() override;
    void onEnter() override;
    void onExit() override;
    virtual bool initWithUrl(const char* url, float width, float height);

    void start();
    void onImageDownLoaded(se::HttpClient* client, se::HttpResponse* response);
    void fail();
    void refreshBtnCallBack(se::Ref* sender);
    // A reply arriving afterwards runs nothing of this widget.
    void stopResponseCallBack();

    se::Sprite* getProgressSprite() const { return download.progressSprite; }
    se::Menu* getRefreshMenu() const { return download.refreshMenu; }
    const char* getUrl() const { return download.url; }
    bool isAwaitingReply() const { return download.isAwaitingReply(); }

    const char* getTypeName() const override { return "QKSpriteImageDown"; }

private:
    QKImageDownload download;
    se::Size imageSize;
};
