#pragma once
// Product name and version, fixed when the program is built. The start line,
// window titles, documents, period reports and the AI request show them.

namespace belvaro {

inline constexpr char product_name[] = "Belvaro";
inline constexpr char version[] = "6.4.0";
inline constexpr char build[] = "2026-11";  // year and month of the build

}  // namespace belvaro
