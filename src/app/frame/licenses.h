#pragma once
// The outside works whose licences the window shows: DXVK (its text sits
// with the DXVK installer, which writes it beside the libraries) and the
// open-source port of the game that the engine is built on, which the
// engine builder downloads as part of its kit. The credits page names the
// same port with these constants.
#include <string_view>

namespace tl {

inline constexpr std::string_view kEnginePortName = "port HashLink";
inline constexpr std::string_view kEnginePortAuthors = "os autores do port HashLink";
inline constexpr std::string_view kEnginePortWhere = "vem no kit que o preparador da engine baixa";
inline constexpr std::string_view kDxvkAddress = "github.com/doitsujin/dxvk";

// The MIT licence text of the port.
inline constexpr std::string_view kEnginePortLicense =
    "MIT License\n"
    "\n"
    "Copyright (c) 2026 os autores do port HashLink\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

}  // namespace tl
