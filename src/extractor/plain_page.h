#pragma once
// A cheap first look at a page's drawing that clears a plain born-digital
// text page without the full walk of scan_layer.h: text only, drawn in a
// dark colour at a readable size, no picture, form, shading or pattern, no
// annotation, nothing hidden. What it cannot prove so goes to the full walk,
// which alone gives verdicts and bounds; a page it clears would get a clean
// sight from the walk (nothing hidden, no picture, complete).
#include <QtGlobal>

#include <functional>
#include <string_view>

class QPDF;

namespace belvaro::extractor {

// The work the cheap look does on one page before it leaves the page to the
// full walk. Measured: a generated text receipt draws 4 to 5 KB in about
// 1,000 tokens, the largest page of the real born-digital documents 81 KB
// in about 18,000; they save a handful of graphics states at once.
inline constexpr qint64 PLAIN_MAX_CONTENT_BYTES = qint64(1) << 20;
inline constexpr long PLAIN_MAX_TOKENS = 200'000;
inline constexpr int PLAIN_MAX_SAVED_STATES = 64;

// How a colour space name of the page's resources is drawn: as one of the
// device spaces (1, 3 or 4 components), or unknown (0).
using ColourSpaceComponents = std::function<int(std::string_view name)>;

// True when the decoded drawing `content` provably shows every string it
// draws (see the header comment): only the operators of paths, text, device
// colours, graphics state and marked content, every one with its operands;
// text rendered filled (mode 0) in a fill colour of each channel 0.5 or less
// (dark against paper), at a height on the page (font size through the text
// and current transformation matrices) of MIN_VISIBLE_TEXT_PT and a tenth
// more; within the bounds above. `components` resolves the names "cs" and
// "CS" set. Never throws.
bool drawing_is_plain(std::string_view content, const ColourSpaceComponents& components);

// True when page `page_idx` (from 0) of `pdf`, a document of `page_count`
// pages by the PDF library's count, is plain: the object library read the
// file, its page tree and the page's drawing without a warning and finds as
// many pages, the page has a crop box, no annotation, and its drawing (its
// content streams, decoded within PLAIN_MAX_CONTENT_BYTES) is plain. Never
// throws.
bool page_is_plain(QPDF& pdf, int page_idx, int page_count);

}  // namespace belvaro::extractor
