/*
 * Runs the recogniser's set-up steps once per process, in a fixed order.
 */
#include "extractor/initialize.h"

#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor/vendor.h"

#include <mutex>

namespace belvaro::extractor {

void initialize() {
    static std::once_flag once;
    // Concurrent callers wait here; if a step throws, the next call starts over.
    std::call_once(once, [] {
        (void)PDFIUM_LOCK();
        silence_pdf_library();
        (void)init_ocr();
        (void)recognition_settings();
        refresh_module_constants();
        warm_up_renderer();
    });
}

}  // namespace belvaro::extractor
