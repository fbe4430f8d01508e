#pragma once
// A qpdf pipeline that takes decoded bytes up to a bound and refuses the
// rest, which ends the decoding there. Shared by the looks at a page's
// drawing.
#include <qpdf/Pipeline.hh>

#include <QtGlobal>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace belvaro::extractor {

class CappedSink : public Pipeline {
public:
    // `room`: the size `out` may reach, what it holds already included.
    CappedSink(std::string& out, qint64 room) : Pipeline("capped", nullptr), out_(out), room_(std::max<qint64>(room, 0)) {}
    void write(unsigned char const* data, size_t len) override {
        const std::size_t room = std::size_t(room_);
        const std::size_t take = out_.size() < room ? std::min(len, room - out_.size()) : 0;
        out_.append(reinterpret_cast<const char*>(data), take);
        if (take < len) {
            full = true;
            throw std::length_error("content over its bound");
        }
    }
    void finish() override {}
    bool full = false;

private:
    std::string& out_;
    qint64 room_;
};

}  // namespace belvaro::extractor
