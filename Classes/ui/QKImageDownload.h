#pragma once

#include "base/RefPtr.h"
#include "base/Types.h"
#include "net/HttpRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace se {
class HttpClient;
class HttpRequest;
class HttpResponse;
class Image;
class Menu;
class Node;
class Ref;
class Sprite;
} // namespace se

// The file name a downloaded image is kept under: the URL's last segment as it stands (no
// percent-decoding). Empty when that name could not be written safely: empty, ".", "..", longer
// than a file name may be, holding a control character, one of the app's own files in the
// writable directory (the stores and their companions) or a save's unfinished file.
std::string QKImageDownloadFileName(const std::string& url);

// What the two remote image widgets share: the spinner and refresh button they carry, the
// download, and turning a reply into a file in the writable directory. The widget owns it and
// decides how to show the file.
class QKImageDownload {
public:
    static constexpr size_t kUrlCapacity = 128;
    // Far above the 720 x 1200 notice, far below what would strain memory.
    static constexpr size_t kMaxPixels = size_t(4096) * 4096;

    using ReplyHandler = std::function<void(se::HttpClient*, se::HttpResponse*)>;

    ~QKImageDownload();

    // Copies the URL (one longer than 127 bytes is refused: the buffer stays empty and every
    // start fails) and adds the spinner and the hidden refresh menu to the widget at `centre`.
    void setUp(se::Node* widget, const char* urlText, const se::Vec2& centre,
               std::function<void(se::Ref*)> refreshCallBack);

    // Turns the spinner and sends the request, whose reply reaches widget->onImageDownLoaded only
    // while the widget lives; widget->fail() at once when the URL cannot be downloaded safely.
    template <typename Widget> void start(Widget* widget) {
        se::WeakRef<Widget> self(widget);
        const bool sent = send([self](se::HttpClient* client, se::HttpResponse* response) {
            if (Widget* alive = self.get())
                alive->onImageDownLoaded(client, response);
        });
        if (!sent)
            widget->fail();
    }
    using ShowHandler = std::function<void(const std::string& path, int pixelsWide, int pixelsHigh)>;
    // The reply's image, decoded and written to the writable directory on the worker pool (a
    // full-screen picture takes tens of milliseconds, which would hold up the frames), then, on the
    // main thread while `widget` lives and the download was not cut: the decoded picture goes into
    // the texture cache under the file's path (no second decode from the file) and `show` gets the
    // path and pixel size. `failed` instead when the reply is no image or showing it threw. Stops
    // the spinner either way; the download counts as awaited until then.
    void receive(se::Node* widget, se::HttpResponse* response, ShowHandler show,
                 std::function<void()> failed);
    // Removes the unfinished picture files that writes cut short by a kill left in the writable
    // directory in earlier runs. Once per process, at the app's start, before any download.
    static void removeLeftovers();
    // The reply's body as a picture, also written to `path`; null when it is none or anything on
    // the way threw (what could not be written is left as the write left it: nothing half-written).
    static se::RefPtr<se::Image> decodeAndSave(const std::vector<char>& body,
                                               const std::string& path) noexcept;
    // The scale that shows a picture of that many pixels at `size` (0 or less: its own size).
    static void scaleTo(se::Node* node, const se::Size& size, int pixelsWide, int pixelsHigh);
    void showFailed();
    void stopResponseCallBack();

    bool isAwaitingReply() const { return request.get() != nullptr || decoding != nullptr; }

    se::WeakRef<se::HttpRequest> request; // in flight; the HTTP client keeps it alive
    se::Sprite* progressSprite = nullptr; // a child of the widget
    se::Menu* refreshMenu = nullptr;      // a child of the widget
    char url[kUrlCapacity] = {};
    bool urlRefused = false;

private:
    bool send(ReplyHandler handler);
    void show(se::Image* image, const std::string& path, const ShowHandler& show,
              const std::function<void()>& failed);
    void stopSpinner();

    // The decode under way; reset when the download is cut, so that its result is dropped.
    std::shared_ptr<int> decoding;
};
