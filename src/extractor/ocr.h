#pragma once
// The external Tesseract OCR program: finding it once, and reading a rendered
// page image with it (an 8-bit gray PGM on standard input, plain text on standard output).
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <vector>

class QImage;

namespace belvaro::extractor {

// The options handed to every OCR run (page segmentation mode 4: one column
// of text of varying sizes, which suits till receipts).
inline constexpr QStringView OCR_CONFIG = u"--psm 4";

// An OCR run that takes longer than this is killed and gives no text.
inline constexpr std::chrono::milliseconds DEFAULT_OCR_TIMEOUT{180'000};

// Where the OCR program was found.
struct TesseractLocation {
    enum class Source { None, Portable, SearchPath, InstallFolder };
    Source source = Source::None;
    QString program;   // absolute path of the program; empty when none was found
    QString tessdata;  // the "tessdata" folder beside a portable copy, else empty
    bool found() const { return source != Source::None; }
};

// Where find_tesseract looks, in its order.
struct TesseractSearch {
    QString program_dir;             // the folder of our own executable (portable copy)
    QString search_path;             // the PATH list; relative entries are never used
    QStringList install_candidates;  // programs in the usual install folders, in order

    // Our executable's folder, $PATH and /usr/local/bin, /usr/bin, ~/.local/bin.
    static TesseractSearch from_environment();
};

// The first hit of: a portable copy beside the program ("tesseract/tesseract",
// "tesseract", "Tesseract-OCR/tesseract"; with its "tessdata" folder when one
// exists beside it), then "tesseract" on the search path, then the install
// candidates. Only a regular executable file counts. Changes nothing.
TesseractLocation find_tesseract(const TesseractSearch& where = TesseractSearch::from_environment());

// The one-time set-up of OCR, to run at start-up before any reading thread
// exists: searches the program and, for a portable copy with a "tessdata"
// folder, sets TESSDATA_PREFIX to it. Later calls do nothing. Returns the
// outcome of the search. (OCR use before it runs does the same set-up.)
const TesseractLocation& init_ocr();

// Takes `location` as the OCR program and, when it has a "tessdata" folder,
// sets TESSDATA_PREFIX to it (else the variable keeps its value). Only before
// reading threads exist: init_ocr does this with the search's outcome.
void use_tesseract(const TesseractLocation& location);

// True when an OCR program is available.
bool tesseract_available();
// The absolute path of the OCR program run, "" when none.
QString tesseract_program();

// Replaces the program found at start (an absolute path; "" disables OCR) and
// the run timeout. For tests and for the set-up; not meant for reading threads.
void set_tesseract_program(const QString& absolute_path);
void set_ocr_timeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds ocr_timeout();

// A language setting handed to the program: codes of letters, digits and "_"
// joined by "+" ("deu", "deu+eng").
bool is_valid_ocr_language(const QString& language);

// One word as the OCR program read it: its text, its confidence (0-100, as
// the program rates it), where it stands in the program's layout (block,
// paragraph, line and word numbers) and its box on the page in pixels.
struct OcrWord {
    QString text;
    double conf = 0.0;
    int block = 0, par = 0, line = 0, word = 0;
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const OcrWord&, const OcrWord&) = default;
};

// What one OCR run gives: the page text and the words it is made of, in the
// order the text has them. `words` is empty when the program gave no word
// table (a run without a temporary folder for its outputs).
struct OcrResult {
    QString text;
    std::vector<OcrWord> words;
};

// The words of the program's tab-separated word table ("tsv" output): the
// rows of level 5 with a text, in their order. Rows that do not parse are
// left out.
std::vector<OcrWord> parse_ocr_words(const QByteArray& tsv);

// Reads `image` with the OCR program in `language`; when that run fails (a
// language without data, a crash, an invalid language setting) it runs once
// more with "eng". Gives "" when no run succeeds, when the program cannot be
// started, or when a run times out (killed, not retried). The one run writes
// the page text and the word table as two files into a private temporary
// folder, removed when it returns; without such a folder the text comes on
// the program's standard output and there are no words.
OcrResult ocr_image_words(QImage image, const QString& language);
// ocr_image_words without the words.
QString ocr_image(QImage image, const QString& language);

// Shut-down: while stopped, a running OCR program is killed within a tenth of
// a second and no further run starts (the page then reads as OCR with "").
void set_ocr_stopped(bool stopped);

// OCR runs write into owner-only folders of the temporary folder, named for
// the process that runs them. Removes those of processes that are gone (a
// reader killed in the middle of a run leaves its folder behind).
void clear_stale_ocr_outputs();
// Removes the folders of process `pid`, which the caller knows has ended.
void remove_ocr_outputs_of(qint64 pid);

}  // namespace belvaro::extractor
