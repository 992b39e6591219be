#pragma once

#include "app/net/OfferWallCoinUpdate.h"
#include "app/shell/QKEnvironmentAlertDelegate.h"
#include "app/shell/QKEnvironmentIOSAlertDelegate.h"

#include <memory>
#include <string>

// The bridge to the host activity and the few values the screens share. Main (GL) thread
// only, except soundPreload(), which the loading scene runs on its worker thread.
class QKEnvironment final : public QKEnvironmentIOSAlertDelegate, public OfferWallCoinUpdateDelegate {
public:
    static QKEnvironment* getInstance();
    static void releaseInstance();

    void onQKEnvironmentIOSAlertDone(int tag) override;
    void onQKEnvironmentIOSAlertCancel(int tag) override;
    virtual bool getIsShowFail();
    virtual void setIsShowFail(bool value);
    virtual bool getIsBGM();
    virtual void setIsBGM(bool value);
    int getCurSceneScreen() override;
    virtual void setCurSceneScreen(int code);

    // Identity strings, cached once the host has answered with a non-empty text.
    std::string getPackageName();
    std::string getMemberID() override;
    std::string getVersion();

    // Remembers the receiver (also null) and asks the host for the dialog; the button comes
    // back later through the native calls with the same tag.
    void showAlertView(const char* title, const char* message, const char* positiveLabel,
                       const char* negativeLabel, int tag, QKEnvironmentAlertDelegate* delegate);
    // A receiver that goes away calls this, so that a late button reaches nothing.
    void clearAlertDelegate(QKEnvironmentAlertDelegate* delegate);
    QKEnvironmentAlertDelegate* getAlertDelegate() const { return alertDelegate; }

    // Ends the director without asking the host.
    void exit();
    void offerCoinUpdate(int coin, const std::string& message);
    void onOfferWallCoinUpdateCredited(const char* text) override;
    // Sends again the offer-wall credits the server has not definitely answered (a dead
    // server, a lost reply, a crash): at start once the member is known, on return to the
    // foreground and when the offer layer opens or closes. Nothing when none was ever kept.
    void resendOfferCredits();
    // Stops the music and the effects and preloads the two effects the screens play.
    void soundPreload();

    // The back key, by the current screen code.
    void backPressed();
    // On the main menu only: its controls off and a turning spinner on top (tag 900001), once.
    void showProgress();
    // On the main menu only: its controls on and the spinner gone.
    void hideProgress();
    // Shows eventMessage once in a host alert without receiver, then clears it.
    void showEventAlert();

    // Host calls: static methods of the host class, each skipped silently when missing.
    void JniAndroid_M_Authority();
    bool JniAndroidInit();
    void JniAdmobInterstitialLoad();
    void JniShowFullBanner();
    void JniVibrate();
    std::string JniGetMemberID();
    std::string JniGetVersion();
    std::string JniGetPackageName();
    void JniShowAndroidMarket(const char* packageName);
    void JniShowAndroidMarketLinkUrl(const char* url);
    void JniShowAlertDialog(const char* title, const char* message, const char* positiveLabel,
                            const char* negativeLabel, int tag);
    void JniShowAdBanner(bool show);
    void JniAppExit();
    void JniShowOffer(int kind);
    void JniOfferWallPointCheck();
    void JniShowToast(const char* text);
    void JniScreenShot(const char* text);
    void JniShowNoticeWeb();

private:
    QKEnvironment();
    ~QKEnvironment();

    bool isShowFail = false;
    bool isBGM = true;
    int curSceneScreen = 1001;

public:
    // Text of a pending event notice; showEventAlert shows and clears it.
    std::string eventMessage;
    // Set by the first main menu of a run, which shows the start popups only while it is false.
    bool isStartPopupShown = false;

private:
    QKEnvironmentAlertDelegate* alertDelegate = nullptr; // not owned
    std::string cachedPackageName;
    std::string cachedMemberID;
    std::string cachedVersion;
    std::unique_ptr<OfferWallCoinUpdate> offerWallCoinUpdate; // made on the first credit
};
