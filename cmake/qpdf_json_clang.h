// Force-included in Clang builds. Clang 14 cannot compile qpdf 11's
// <qpdf/JSON.hh> as C++20 with libstdc++ 12: it instantiates the constexpr
// destructor of std::vector<JSON> inside class JSON, where JSON is still
// incomplete. Belvaro uses none of qpdf's JSON functions, so the class is
// only declared and its header kept out (its include guard set here).
#pragma once
#define JSON_HH
class JSON;
