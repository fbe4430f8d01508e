#pragma once
// The recogniser's one-time set-up at start-up, on the interface thread,
// before any reading thread exists.

namespace belvaro::extractor {

// Creates the render lock, quiets the PDF library, searches the OCR program
// (setting TESSDATA_PREFIX for a portable copy), takes the recognition
// settings snapshot and the module copies of categories and VAT rates, and
// renders one small page so the PDF library's colour set-up happens here
// and not on two threads at once. Later calls do nothing.
void initialize();

}  // namespace belvaro::extractor
