#pragma once
// The preview's pages drawn by a reader process (reader/protocol.h): the
// window asks for a file's page sizes and one page image at a time and gets
// them back through the event loop, so no receipt is opened or drawn by the
// PDF library in the window's process, and a page that is costly to draw
// costs the reader, under the reader's memory limit, never the window. One
// reader is kept from one request and one file to the next; one that crashed,
// ran out of memory or was ended for its time is started anew for the next.
#include <QImage>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace belvaro::reader {

// The longest the reader draws one page for the preview: a page whose
// drawing takes longer is too costly to show. A page of a real receipt takes
// a few tens of milliseconds.
inline constexpr std::chrono::milliseconds RENDER_TIME_LIMIT{2000};

// The longest the window waits for one answer of the reader once the reader
// is ready: the reader's own drawing limit (RENDER_TIME_LIMIT, 2 s), the
// opening and look of the file before it and the image's way through the
// pipe, with room for a busy machine. A reader still without its answer then
// is ended and the page counts as too costly to show; the window never waits
// on it, so it stays usable meanwhile.
inline constexpr std::chrono::milliseconds PREVIEW_ANSWER_LIMIT{5000};

// How many requests are written to the reader ahead of its answers: the
// reader begins the next page as soon as it has sent one, without waiting for
// the window to take that one and ask again.
inline constexpr int PREVIEW_REQUESTS_AHEAD = 2;

// What a request gave: sizes or an image, else why not (a text to show; for
// a page too costly to show, also one whose reader ended, "Seite {n} ist zu
// aufwendig für die Vorschau").
struct PageSizes {
    std::vector<QSizeF> sizes;  // in points, in page order
    QString error;
};
struct PageImage {
    QImage image;  // Format_RGB888
    QString error;
};

class RenderClient {
public:
    // `program`: the reader program, empty: default_reader_program().
    explicit RenderClient(QString program = {});
    ~RenderClient();  // ends the reader
    RenderClient(const RenderClient&) = delete;
    RenderClient& operator=(const RenderClient&) = delete;

    // Asks for what the preview shows of `path`; `done` is called later, from
    // the event loop, once (unless cancel() comes first). Requests are
    // answered in the order they were made; a reader that ends fails the
    // request it was working on, and the next reader is given the others.
    void page_sizes(const QString& path, std::function<void(PageSizes)> done);
    void render(const QString& path, int page_idx, double scale, std::function<void(PageImage)> done);
    // Nothing asked is answered any more; a reader busy with a request is
    // ended (the next request starts another).
    void cancel();
    // A request is waiting for its answer.
    bool busy() const;
    // Reader processes started so far.
    int starts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace belvaro::reader
