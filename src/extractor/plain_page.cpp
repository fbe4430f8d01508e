#include "extractor/plain_page.h"

#include "extractor/capped_sink.h"
#include "extractor/scan_layer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace belvaro::extractor {

namespace {

// Arrays and dictionaries inside each other deeper than this are not read.
constexpr int kMaxNesting = 8;
// Operands before one operator: no operator this look reads takes more.
constexpr std::size_t kMaxOperands = 8;
// Content streams of one page.
constexpr std::size_t kMaxStreams = 256;
// Numbers beyond this are no plain page's.
constexpr double kMaxNumber = 1e7;
// A text's height on the page must pass the visible size by this share.
constexpr double kHeightMargin = 1.1;

enum class Kind { Number, Name, String, TextArray, Array, Dict, Other };

struct Operand {
    Kind kind = Kind::Other;
    std::string_view text;  // a number's or a name's bytes
    double value() const;
};

// The 2 x 2 linear part of a transformation matrix (its translation moves
// no height), in the order of the PDF's "a b c d".
struct Linear {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0;
    // This after `then`: the text matrix after the current transformation.
    Linear operator*(const Linear& then) const {
        return {a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c, c * then.b + d * then.d};
    }
};

struct State {
    Linear ctm;
    int fill_components = 1;  // the fill colour space: 1 gray, 3 RGB, 4 CMYK
    bool dark_fill = true;    // the fill colour is dark against paper
    double font_size = 0.0;
    bool filled_text = true;  // text render mode 0
};

// Per byte: 1 a blank, 2 a delimiter, 0 a regular byte.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (const char c : {' ', '\n', '\r', '\t', '\f', '\0'}) t[std::uint8_t(c)] = 1;
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t[std::uint8_t(c)] = 2;
    return t;
}();

bool is_space(char c) { return kByteClass[std::uint8_t(c)] == 1; }
bool is_delimiter(char c) { return kByteClass[std::uint8_t(c)] == 2; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A PDF number: a sign, digits with at most one point, at least one digit.
bool is_number(std::string_view word) {
    if (word.empty() || word.size() > 32) return false;
    std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
    bool digit = false, point = false;
    for (; i < word.size(); ++i) {
        if (word[i] >= '0' && word[i] <= '9') digit = true;
        else if (word[i] == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

// The value of a word is_number accepted; NaN beyond kMaxNumber.
double number_value(std::string_view word) {
    const bool minus = word[0] == '-';
    const std::size_t from = word[0] == '+' || minus ? 1 : 0;
    double out = 0.0;
    const auto [end, error] = std::from_chars(word.data() + from, word.data() + word.size(), out);
    if (error != std::errc() || end != word.data() + word.size() || !(std::abs(out) <= kMaxNumber)) return NAN;
    return minus ? -out : out;
}

double Operand::value() const { return number_value(text); }

// Whether a colour's channels, as the full walk turns them into RGB, are
// all 0.5 or less: its contrast against white paper is then 3.9 or more.
bool dark(int components, const Operand* v) {
    for (int i = 0; i < components; ++i) {
        if (std::isnan(v[i].value())) return false;
    }
    const auto unit = [&](int i) { return std::clamp(v[i].value(), 0.0, 1.0); };
    switch (components) {
    case 1: return unit(0) <= 0.5;
    case 3: return unit(0) <= 0.5 && unit(1) <= 0.5 && unit(2) <= 0.5;
    case 4: {
        const double k = 1.0 - unit(3);
        return (1.0 - unit(0)) * k <= 0.5 && (1.0 - unit(1)) * k <= 0.5 && (1.0 - unit(2)) * k <= 0.5;
    }
    default: return false;
    }
}

// An operator of up to three bytes as one number, for a switch.
constexpr std::uint32_t op_code(std::string_view op) {
    std::uint32_t code = 0;
    for (const char c : op) code = code << 8 | std::uint8_t(c);
    return code;
}

int device_components(std::string_view name) {
    if (name == "/DeviceGray" || name == "/G") return 1;
    if (name == "/DeviceRGB" || name == "/RGB") return 3;
    if (name == "/DeviceCMYK" || name == "/CMYK") return 4;
    return 0;
}

class Reader {
public:
    Reader(std::string_view content, const ColourSpaceComponents& components) : s_(content), components_(components) {}

    bool plain() {
        while (true) {
            skip_blanks();
            if (at_ >= s_.size()) return true;
            if (++tokens_ > PLAIN_MAX_TOKENS) return false;
            Operand operand;
            const char c = s_[at_];
            if (c == '/' || c == '(' || c == '<' || c == '[') {
                if (!read_operand(operand, 0)) return false;
                if (operands_.size() >= kMaxOperands) return false;
                operands_.push_back(operand);
                continue;
            }
            if (is_delimiter(c)) return false;  // ')', '>', ']', '{', '}' out of place
            const std::string_view word = read_word();
            if (is_number(word)) {
                operand.kind = Kind::Number;
                operand.text = word;
            } else if (word == "true" || word == "false" || word == "null") {
                operand.kind = Kind::Other;
            } else {
                if (!operate(word)) return false;
                operands_.clear();
                continue;
            }
            if (operands_.size() >= kMaxOperands) return false;
            operands_.push_back(operand);
        }
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
    long tokens_ = 0;
    const ColourSpaceComponents& components_;
    // The operands since the last operator, in a fixed array.
    struct Operands {
        std::array<Operand, kMaxOperands> items;
        std::size_t count = 0;
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        void push_back(const Operand& o) { items[count++] = o; }
        void clear() { count = 0; }
        const Operand& operator[](std::size_t i) const { return items[i]; }
        const Operand* data() const { return items.data(); }
        const Operand* begin() const { return items.data(); }
        const Operand* end() const { return items.data() + count; }
    } operands_;
    State gs_;
    std::vector<State> saved_;
    Linear tm_;

    void skip_blanks() {
        while (at_ < s_.size()) {
            if (is_space(s_[at_])) {
                ++at_;
            } else if (s_[at_] == '%') {
                while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
            } else {
                return;
            }
        }
    }

    std::string_view read_word() {
        const std::size_t from = at_;
        while (at_ < s_.size() && kByteClass[std::uint8_t(s_[at_])] == 0) ++at_;
        return s_.substr(from, at_ - from);
    }

    bool read_literal_string() {
        int depth = 0;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '\\') ++at_;
            else if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) return true;
        }
        return false;
    }

    bool read_hex_string() {
        for (++at_; at_ < s_.size(); ++at_) {
            if (s_[at_] == '>') {
                ++at_;
                return true;
            }
            if (!is_hex(s_[at_]) && !is_space(s_[at_])) return false;
        }
        return false;
    }

    // A name, string, array or dictionary starting at the current byte.
    bool read_operand(Operand& out, int depth) {
        const char c = s_[at_];
        if (c == '/') {
            const std::size_t from = at_++;
            read_word();
            out.kind = Kind::Name;
            out.text = s_.substr(from, at_ - from);
            return true;
        }
        if (c == '(') {
            out.kind = Kind::String;
            return read_literal_string();
        }
        if (c == '<' && at_ + 1 < s_.size() && s_[at_ + 1] == '<') {
            at_ += 2;
            out.kind = Kind::Dict;
            return read_items(">>", depth, nullptr);
        }
        if (c == '<') {
            out.kind = Kind::String;
            return read_hex_string();
        }
        ++at_;  // '['
        bool text = true;
        if (!read_items("]", depth, &text)) return false;
        out.kind = text ? Kind::TextArray : Kind::Array;
        return true;
    }

    // The items of an array or dictionary up to `end`; `text` is cleared
    // when an item is neither a string nor a number.
    bool read_items(std::string_view end, int depth, bool* text) {
        if (depth >= kMaxNesting) return false;
        while (true) {
            skip_blanks();
            if (at_ >= s_.size()) return false;
            if (++tokens_ > PLAIN_MAX_TOKENS) return false;
            if (s_.compare(at_, end.size(), end) == 0) {
                at_ += end.size();
                return true;
            }
            const char c = s_[at_];
            Operand item;
            if (c == '/' || c == '(' || c == '<' || c == '[') {
                if (!read_operand(item, depth + 1)) return false;
            } else if (is_delimiter(c)) {
                return false;
            } else {
                const std::string_view word = read_word();
                if (is_number(word)) item.kind = Kind::Number;
                else if (word == "true" || word == "false" || word == "null") item.kind = Kind::Other;
                else return false;  // an operator inside an array or dictionary
            }
            if (text && item.kind != Kind::String && item.kind != Kind::Number) *text = false;
        }
    }

    // The operands stand exactly as `kinds` says.
    bool takes(std::initializer_list<Kind> kinds) const {
        if (operands_.size() != kinds.size()) return false;
        std::size_t i = 0;
        for (const Kind k : kinds) {
            if (operands_[i++].kind != k) return false;
        }
        return true;
    }
    bool numbers(std::size_t n) const {
        return operands_.size() == n &&
               std::all_of(operands_.begin(), operands_.end(), [](const Operand& o) { return o.kind == Kind::Number; });
    }
    Linear matrix() const {
        return {operands_[0].value(), operands_[1].value(), operands_[2].value(), operands_[3].value()};
    }

    // Text shown now is drawn filled, dark and readable: its height on the
    // page (the font size through the text and current matrices, as the
    // full walk takes it) passes the visible size with a margin.
    bool shows_plainly() const {
        if (!gs_.filled_text || !gs_.dark_fill) return false;
        const Linear to_page = tm_ * gs_.ctm;
        const double up = gs_.font_size * gs_.font_size * (to_page.c * to_page.c + to_page.d * to_page.d);
        constexpr double least = MIN_VISIBLE_TEXT_PT * kHeightMargin;
        return std::isfinite(up) && up >= least * least;
    }

    bool set_space(std::string_view name, bool fill) {
        int n = device_components(name);
        if (n == 0 && components_) n = components_(name);
        if (n != 1 && n != 3 && n != 4) return false;
        if (fill) {
            gs_.fill_components = n;
            gs_.dark_fill = true;  // the initial colour of every device space is black
        }
        return true;
    }

    bool operate(std::string_view word) {
        using K = Kind;
        if (word.size() > 3) return false;
        switch (op_code(word)) {
        case op_code("q"):
            if (!operands_.empty() || saved_.size() >= std::size_t(PLAIN_MAX_SAVED_STATES)) return false;
            saved_.push_back(gs_);
            return true;
        case op_code("Q"):
            if (!operands_.empty()) return false;
            if (!saved_.empty()) {
                gs_ = saved_.back();
                saved_.pop_back();
            }
            return true;
        case op_code("cm"):
            if (!numbers(6)) return false;
            gs_.ctm = matrix() * gs_.ctm;
            return true;
        // Paths: drawn, never over text in the full walk's eyes.
        case op_code("m"): case op_code("l"): return numbers(2);
        case op_code("c"): return numbers(6);
        case op_code("v"): case op_code("y"): case op_code("re"): return numbers(4);
        case op_code("BT"):
            tm_ = Linear{};
            return operands_.empty();
        case op_code("h"): case op_code("S"): case op_code("s"): case op_code("f"): case op_code("F"):
        case op_code("f*"): case op_code("B"): case op_code("B*"): case op_code("b"): case op_code("b*"):
        case op_code("n"): case op_code("W"): case op_code("W*"): case op_code("ET"): case op_code("EMC"):
        case op_code("BX"): case op_code("EX"): case op_code("T*"):
            return operands_.empty();
        case op_code("w"): case op_code("J"): case op_code("j"): case op_code("M"): case op_code("i"):
        case op_code("Tc"): case op_code("Tw"): case op_code("Tz"): case op_code("TL"): case op_code("Ts"):
        case op_code("G"):
            return numbers(1);
        case op_code("d"): return takes({K::TextArray, K::Number});
        case op_code("ri"): case op_code("gs"): case op_code("BMC"): case op_code("MP"): return takes({K::Name});
        case op_code("BDC"): case op_code("DP"): return takes({K::Name, K::Dict}) || takes({K::Name, K::Name});
        // Colours: device spaces, or names of the resources that stand for them.
        case op_code("g"): return fill(1);
        case op_code("rg"): return fill(3);
        case op_code("k"): return fill(4);
        case op_code("RG"): return numbers(3);
        case op_code("K"): return numbers(4);
        case op_code("cs"): case op_code("CS"):
            return takes({K::Name}) && set_space(operands_[0].text, word == "cs");
        case op_code("sc"): case op_code("scn"): return fill(gs_.fill_components);
        case op_code("SC"): case op_code("SCN"): return !operands_.empty() && numbers(operands_.size());
        // Text.
        case op_code("Tf"):
            if (!takes({K::Name, K::Number})) return false;
            gs_.font_size = operands_[1].value();
            return true;
        case op_code("Tr"):
            if (!numbers(1)) return false;
            gs_.filled_text = operands_[0].value() == 0.0;
            return gs_.filled_text;
        case op_code("Td"): case op_code("TD"): return numbers(2);
        case op_code("Tm"):
            if (!numbers(6)) return false;
            tm_ = matrix();
            return true;
        case op_code("Tj"): case op_code("'"): return takes({K::String}) && shows_plainly();
        case op_code("\""): return takes({K::Number, K::Number, K::String}) && shows_plainly();
        case op_code("TJ"): return takes({K::TextArray}) && shows_plainly();
        // Everything else (images, forms, shadings, inline images, Type 3
        // glyph metrics, unknown operators) is for the full walk.
        default: return false;
        }
    }

    // Sets the fill colour from `n` numbers in a device space of as many
    // components.
    bool fill(int n) {
        if (!numbers(std::size_t(n))) return false;
        gs_.fill_components = n;
        gs_.dark_fill = dark(n, operands_.data());
        return true;
    }
};

}  // namespace

bool drawing_is_plain(std::string_view content, const ColourSpaceComponents& components) {
    try {
        return Reader(content, components).plain();
    } catch (const std::exception&) {
        return false;
    }
}

bool page_is_plain(QPDF& pdf, int page_idx, int page_count) {
    try {
        if (pdf.anyWarnings()) return false;
        const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
        if (pages.size() != std::size_t(page_count) || page_idx < 0 || page_idx >= page_count) return false;
        QPDFPageObjectHelper page(pages[std::size_t(page_idx)]);
        QPDFObjectHandle dict = page.getObjectHandle();
        QPDFObjectHandle annots = dict.getKey("/Annots");
        if (!annots.isNull() && !(annots.isArray() && annots.getArrayNItems() == 0)) return false;
        QPDFObjectHandle box = page.getCropBox(false, false);
        if (!box.isRectangle()) return false;
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        const double w = std::abs(r.urx - r.llx), h = std::abs(r.ury - r.lly);
        if (!(w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h))) return false;

        QPDFObjectHandle contents = dict.getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        if (contents.isArray()) streams = contents.getArrayAsVector();
        else streams.push_back(contents);
        std::string data;
        data.reserve(std::size_t(64) << 10);
        if (streams.size() > kMaxStreams) return false;
        for (QPDFObjectHandle stream : streams) {
            if (!stream.isStream()) return false;
            CappedSink sink(data, PLAIN_MAX_CONTENT_BYTES);
            bool filtered = false;
            if (!stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true, false) || !filtered)
                return false;
            data += '\n';
        }
        if (pdf.anyWarnings()) return false;
        // The page's resources, looked up only when a colour space name is drawn.
        QPDFObjectHandle resources;
        bool looked = false;
        return drawing_is_plain(data, [&](std::string_view name) {
            if (!looked) {
                resources = page.getAttribute("/Resources", false);
                looked = true;
            }
            if (!resources.isDictionary()) return 0;
            QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
            if (!spaces.isDictionary()) return 0;
            QPDFObjectHandle space = spaces.getKey(std::string(name));
            return space.isName() ? device_components(space.getName()) : 0;
        });
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace belvaro::extractor
