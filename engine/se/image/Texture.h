#pragma once

#include "se/base/RefPtr.h"
#include "se/image/Image.h"

#include <cstdint>
#include <string>

namespace se {

// Pixels on the CPU side with their size, known without any GL context; the renderer
// uploads them on first draw (and again after markDirty) and keeps the GL name here. A picture
// decoded from a file may give its CPU pixels up once GL has them (setDropsPixelsAfterUpload):
// GL's copy is the one drawn, and the file gives them again if they are needed.
class Texture : public Ref {
public:
    Texture() = default;
    ~Texture() override;
    bool initWithImage(Image* image);
    // Every texel `fill` (RGBA bytes in memory order); transparent black by default, for atlases and
    // render targets.
    bool initWithSize(int width, int height, const uint8_t (&fill)[4] = {0, 0, 0, 0});
    // A texture only ever drawn into on the GPU (a kept picture): its size, no CPU pixels.
    bool initForGpu(int width, int height);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    // The CPU pixels; null once they were dropped after an upload.
    Image* getImage() const { return m_image.get(); }
    // The CPU pixels, decoded from the file again when they were dropped (null when that fails).
    // What reads a texture's pixels asks here; they are dropped again after the next upload.
    Image* loadImage();
    // After each whole upload the CPU pixels go; `file` (an asset name or absolute path of the
    // same picture) gives them back when GL needs them again (a new context, markDirty). Only for
    // pictures nobody writes into on the CPU side; an empty `file` turns dropping off.
    void setDropsPixelsAfterUpload(const std::string& file);
    // The renderer's word that GL now holds all of the picture: the CPU pixels go if they may.
    void pixelsUploaded();
    // The whole picture changed; the next draw uploads all of it.
    void markDirty() { markRowsDirty(0, getPixelsHigh()); }
    // Rows [first, first + count) changed; the next draw uploads only the rows changed since the
    // last upload (a new glyph in an atlas page is a few rows, not the page).
    void markRowsDirty(int first, int count);
    unsigned getGeneration() const { return m_generation; }
    // Differs between any two textures and changes with every change of the pixels, on the CPU
    // side or drawn into on the GPU: two frames drawing the same quads with the same stamps show
    // the same picture.
    uint64_t getContentStamp() const { return m_contentStamp; }
    // The GL copy was drawn into (a render target); nothing is uploaded for it.
    void markDrawnOnGpu();
    // Every texel GL samples has alpha 255, known from the CPU pixels: not for a texture drawn into
    // on the GPU, nor for one sampled only where written (the rest of its storage is undefined).
    bool isOpaque() const {
        return !m_drawnOnGpu && !m_sampledOnlyWhereWritten &&
               (m_image ? m_image->isOpaque() : m_droppedOpaque);
    }
    // Rows changed since the renderer last uploaded ([top, end), empty when top >= end).
    int getDirtyTop() const { return m_dirtyTop; }
    int getDirtyEnd() const { return m_dirtyEnd; }
    void clearDirtyRows();
    // For a picture filled from the top whose rows below the last one marked are never sampled (a
    // glyph atlas page): a first upload (also into a new context) then sends rows [0, getWrittenEnd())
    // into storage left undefined below them, not the whole picture. Turning it on forgets the rows
    // marked so far: the picture counts as blank until rows are marked again.
    void setSampledOnlyWhereWritten(bool on);
    bool isSampledOnlyWhereWritten() const { return m_sampledOnlyWhereWritten; }
    // One past the lowest row ever marked dirty.
    int getWrittenEnd() const { return m_writtenEnd; }
    const std::string& getPath() const { return m_path; }
    void setPath(const std::string& path) { m_path = path; }

    // Renderer-owned GL state. The deleter runs when the texture dies with a name set.
    unsigned glName = 0;
    unsigned uploadedGeneration = ~0u;
    static void (*glDeleter)(unsigned name);

private:
    RefPtr<Image> m_image;
    static uint64_t newContentStamp();

    int m_width = 0, m_height = 0;
    std::string m_reloadFile;
    bool m_droppedOpaque = false; // what the pixels were when they were dropped

    unsigned m_generation = 0;
    uint64_t m_contentStamp = newContentStamp();
    int m_dirtyTop = 0;
    int m_dirtyEnd = 0;
    int m_writtenEnd = 0;
    bool m_sampledOnlyWhereWritten = false;
    bool m_drawnOnGpu = false;
    std::string m_path;
};

} // namespace se
